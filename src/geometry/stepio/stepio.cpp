/*
 * Reads and writes STEP files through Open CASCADE and turns its statuses and exceptions into
 * result codes. Both calls work in metres and catch Standard_Failure, so toolkit errors do not
 * leave the C interface as exceptions.
 */
#include "geometry/stepio/stepio.h"

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>

extern "C" {

int vrixStepRead(const char* path, TopoDS_Shape* shape, std::string* error)
{
    try {
        STEPControl_Reader reader;
        // Comes after the reader is constructed, because that registers the STEP parameters.
        Interface_Static::SetCVal("xstep.cascade.unit", "M");
        const IFSelect_ReturnStatus status = reader.ReadFile(path);
        if (status != IFSelect_RetDone) {
            if (error)
                *error = status == IFSelect_RetVoid    ? "nothing to read"
                         : status == IFSelect_RetError ? "the file could not be opened"
                         : status == IFSelect_RetFail  ? "the file could not be parsed"
                                                       : "reading was stopped";
            return VrixStepNotRead;
        }
        // The unit is given in millimetres, so 1000.0 makes the shape come out in metres: 25 mm
        // reads as 0.025. It has to be set before the roots are transferred.
        reader.SetSystemLengthUnit(1000.0);
        for (Standard_Integer i = 1; i <= reader.NbRootsForTransfer(); ++i)
            reader.TransferRoot(i);
        *shape = reader.OneShape();
        return VrixStepDone;
    } catch (const Standard_Failure& failure) {
        if (error)
            *error = failure.GetMessageString();
        return VrixStepFailed;
    }
}

int vrixStepWrite(const TopoDS_Shape* shape, const char* path)
{
    try {
        STEPControl_Writer writer;
        Interface_Static::SetCVal("xstep.cascade.unit", "M");
        if (writer.Transfer(*shape, STEPControl_AsIs, Standard_True) != IFSelect_RetDone)
            return VrixStepNotRead;
        return writer.Write(path) == IFSelect_RetDone ? VrixStepDone : VrixStepFailed;
    } catch (const Standard_Failure&) {
        return VrixStepFailed;
    }
}
}
