#pragma once

#include "setup/model/boundaryrecords.h"

#include <QJsonArray>
#include <QJsonObject>

class NumberReader;

// Project form (stored under "03_Setup" / "boundary_cond"): one object per record, in list
// order. Kind-dependent values are written only for the kinds that use them.
QJsonArray inletToProjectJson(const QList<strInlet>& inlets);
QJsonArray outletToProjectJson(const QList<strOutlet>& outlets);
QJsonArray wallToProjectJson(const QList<strWall>& walls);
QJsonArray symmetryToProjectJson(const QList<strSymmetry>& symmetries);
QJsonArray interfaceToProjectJson(const QList<strInterface>& interfaces);

// Report form (the setup summary): fixed keys, patch name as "name".
QJsonArray inletToReportJson(const QList<strInlet>& inlets);
QJsonArray outletToReportJson(const QList<strOutlet>& outlets);
QJsonArray wallToReportJson(const QList<strWall>& walls);
QJsonArray symmetryToReportJson(const QList<strSymmetry>& symmetries);
QJsonArray interfaceToReportJson(const QList<strInterface>& interfaces);

// The fan and porous-jump members of an interface, written for every interface.
void fanToJson(QJsonObject& object, const strInterface& interface);
void porousInterfaceToJson(QJsonObject& object, const strInterface& interface);
// Missing or mistyped members read as 0 / false; the porous model defaults to "Simple". With
// `numbers`, a number a case cannot hold also reads as 0, and each such value is told.
void fanFromJson(const QJsonObject& object, strInterface& interface,
                 NumberReader* numbers = nullptr);
void porousInterfaceFromJson(const QJsonObject& object, strInterface& interface,
                             NumberReader* numbers = nullptr);

// Which kind-bound values an inlet of that kind stores; kinds are compared exactly, with case
// and without trimming, so any other spelling stores none of them.
bool inletStoresVelocity(const QString& kind);
bool inletStoresMassFlow(const QString& kind);
bool inletStoresPressure(const QString& kind);

// Species mass fractions as an object of numbers, and back (non-numeric members skipped; with
// `numbers`, so is a number a case cannot hold, with a warning).
QJsonObject massFractionsToJson(const setupMassFractions& fractions);
setupMassFractions numericMassFractions(const QJsonObject& object, NumberReader* numbers = nullptr);
