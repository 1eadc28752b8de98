#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <optional>

// Texts and number reading shared by the Material dialog's source files.
namespace materialdialog {

// The list entry that starts a new material, and the one shown when the list is empty.
inline const QString kNewEntry = QStringLiteral("New ->");
inline const QString kNoneEntry = QStringLiteral("none");

inline QString tr(const char* text)
{
    return QCoreApplication::translate("Material", text);
}

// A typed number: trimmed and read in the C locale; nothing when it does not parse.
inline std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

inline QString general(double value, int digits = 12)
{
    return QString::number(value, 'g', digits);
}

}  // namespace materialdialog
