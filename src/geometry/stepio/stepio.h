#pragma once

// The entry points of the STEP module (vrix_stepio). The STEP toolkits are many large libraries
// that the program needs only to read or write a STEP file, so they live in a module of their own
// that is loaded the first time one of these is called (geometry/model/stepmodule.h), not at
// every start.
#include <TopoDS_Shape.hxx>

#include <string>

extern "C" {

enum VrixStepResult { VrixStepDone = 0, VrixStepNotRead = 1, VrixStepFailed = 2 };

// Reads every root of the file, in millimetres, into *shape (null when the file holds no
// usable geometry). VrixStepNotRead with the reader's status in *error when the file could not
// be read; VrixStepFailed with the toolkit's message in *error when it failed while reading.
int vrixStepRead(const char* path, TopoDS_Shape* shape, std::string* error);

// Writes the shape to the file in metres. VrixStepNotRead when the shape could not be handed to
// the writer, VrixStepFailed when the file could not be written.
int vrixStepWrite(const TopoDS_Shape* shape, const char* path);
}
