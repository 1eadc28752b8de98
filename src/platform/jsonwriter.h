#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>

// The JSON text of a document exactly as QJsonDocument::toJson writes it, byte for byte, in
// one pass into one buffer. Project files run to tens of megabytes of indented geometry arrays;
// Qt's writer copies that text several times over, this one writes it once. Face keys hash the
// compact text of a body, which can be as large.
// `sizeHint` is the expected size of the text (a file's previous size, say): the buffer then
// starts that large and is not copied as it grows.
QByteArray indentedJson(const QJsonObject& document, qsizetype sizeHint = 0);
QByteArray compactJson(const QJsonObject& document, qsizetype sizeHint = 0);
// Takes the text piece by piece, in order; false refuses the piece and stops the writing.
using JsonSink = std::function<bool(QByteArrayView)>;
// The indented text handed to `sink` piece by piece through one small buffer, so that a large
// document is never held whole; false when the sink refused a piece.
bool writeIndentedJson(const QJsonObject& document, const JsonSink& sink);
// The SHA-256 of compactJson(document) as 64 lower-case hexadecimal digits, written into the
// hash piece by piece: a large body's text is never held whole.
QString compactJsonSha256(const QJsonObject& document);

// A finite double's text as these writers give it, which is what QByteArray::number(d, 'g',
// QLocale::FloatingPointShortest) writes: the shortest digits that read back to the same
// double, in decimal or exponent form, whichever is shorter (decimal on a tie), the exponent
// signed and of at least two digits, zero of either sign as "0". The digits come from
// std::to_chars, several times faster than Qt's conversion. Writes at most 24 bytes from `out`
// and returns the end.
char* writeShortestDouble(char* out, double d);
// What writeShortestDouble writes for the double of a whole number, several times faster for
// the corner indices of a mesh: the digits in full, or in exponent form where that is shorter
// (100000 is "1e+05").
char* writeShortestWholeDouble(char* out, std::uint64_t value);
