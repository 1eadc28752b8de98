#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The JSON text of a document exactly as QJsonDocument::toJson writes it, byte for byte, in
// one pass into one buffer. Project files run to tens of megabytes of indented geometry arrays;
// Qt's writer copies that text several times over, this one writes it once. Face keys hash the
// compact text of a body, which can be as large.
// `sizeHint` is the expected size of the text (a file's previous size, say): the buffer then
// starts that large and is not copied as it grows.
QByteArray indentedJson(const QJsonObject& document, qsizetype sizeHint = 0);
QByteArray compactJson(const QJsonObject& document, qsizetype sizeHint = 0);
// The SHA-256 of compactJson(document) as 64 lower-case hexadecimal digits, written into the
// hash piece by piece: a large body's text is never held whole.
QString compactJsonSha256(const QJsonObject& document);
