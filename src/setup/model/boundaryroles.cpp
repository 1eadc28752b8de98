/*
 * Makes the patch types in a case's mesh boundary files agree with the roles the boundary records
 * give them. assignBoundaryRoles gathers a map from patch name to role, finds the boundary files
 * of the case and its regions, and passes them one by one to rewriteBoundaryRoles. That function
 * splits the text into tokens that remember their character range, checks the entire patch list,
 * and only then swaps the type words at those ranges, leaving comments and layout in place. The
 * first failure ends the run with a message in error; a file handled before it keeps its new
 * types.
 */
#include "setup/model/boundaryroles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {
// These characters are tokens by themselves and also end a word, so "patch;" gives "patch" and ";"
// without a blank between them.
bool isSingleToken(QChar c)
{
    return c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('(') ||
           c == QLatin1Char(')') || c == QLatin1Char(';');
}

// Ends a word where a comment begins: "a//b" yields "a", while the lone slash in "a/b" stays part
// of the word.
bool startsComment(const QString& text, qsizetype i)
{
    return text.at(i) == QLatin1Char('/') && i + 1 < text.size() &&
           (text.at(i + 1) == QLatin1Char('/') || text.at(i + 1) == QLatin1Char('*'));
}

// The conversion must take the whole text, so "12" passes while "1.5" and "12a" do not. On failure
// the value is 0, and only the result tells that from a real 0.
bool readUnsigned(const QString& text, quint64* value = nullptr)
{
    bool ok = false;
    const quint64 v = text.toULongLong(&ok, 10);
    if (value)
        *value = v;
    return ok;
}

// Returns false so that callers can report and leave in one statement. The path goes on a second
// line of the message.
bool fail(QString* error, const QString& message, const QString& path)
{
    if (error)
        *error = message + QLatin1Char('\n') + path;
    return false;
}

// The types that may be exchanged for an assigned role. Others, such as cyclic, processor or
// empty, tie the patch to a neighbour or to the mesh dimensions, and a role must not overwrite
// them.
bool isPhysicalType(const QString& type)
{
    return type == QLatin1String("patch") || type == QLatin1String("wall") ||
           type == QLatin1String("symmetry") || type == QLatin1String("symmetryPlane");
}
}  // namespace

// Appends to the list without clearing it, and leaves the tokens read so far in it on failure. The
// range of a token runs from begin up to but not including end; for a quoted name it takes in the
// quotes, while the text leaves them out.
bool tokenizeBoundary(const QString& text, QList<BoundaryToken>& tokens, QString& error)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('/')) {
            const qsizetype eol = text.indexOf(QLatin1Char('\n'), i);
            // A line comment without a line break runs to the end of the text, which is a normal
            // end and not an error.
            if (eol < 0)
                break;
            i = eol;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0) {
                error = QStringLiteral("Unclosed boundary comment.");
                return false;
            }
            i = close + 2;
            continue;
        }
        BoundaryToken token;
        token.begin = i;
        if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                const QChar d = text.at(j);
                // A backslash makes the next character literal, so an escaped quote does not end
                // the name. As the very last character it has nothing to escape, and the name is
                // then reported as unclosed.
                if (d == QLatin1Char('\\') && j + 1 < n) {
                    token.text += text.at(j + 1);
                    j += 2;
                } else if (d == QLatin1Char('"')) {
                    closed = true;
                    ++j;
                    break;
                } else {
                    token.text += d;
                    ++j;
                }
            }
            if (!closed) {
                error = QStringLiteral("Unclosed quoted boundary name.");
                return false;
            }
            token.end = j;
            tokens.append(token);
            i = j;
            continue;
        }
        if (isSingleToken(c)) {
            token.text = c;
            token.end = i + 1;
            tokens.append(token);
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && !text.at(j).isSpace() && !isSingleToken(text.at(j)) &&
               text.at(j) != QLatin1Char('"') && !startsComment(text, j))
            ++j;
        // A word of no length would leave i where it is and repeat the loop forever, so it is
        // turned into an error.
        if (j == i) {
            error = QStringLiteral("Invalid boundary token.");
            return false;
        }
        token.text = text.mid(i, j - i);
        token.end = j;
        tokens.append(token);
        i = j;
    }
    return true;
}

// A blank name is accepted and adds nothing. Giving a name the same role again is fine, so a patch
// listed as inlet and outlet passes, both being "patch"; listed as inlet and wall it is refused
// and the map keeps the first role.
bool assignPatchRole(PatchRoleMap& roles, QString* error, const QString& patchName,
                     const QString& role)
{
    const QString name = patchName.trimmed();
    if (name.isEmpty())
        return true;
    const auto it = roles.constFind(name);
    if (it != roles.constEnd() && it.value() != role) {
        if (error)
            *error = QStringLiteral("Conflicting boundary assignments for '%1'.").arg(name);
        return false;
    }
    roles.insert(name, role);
    return true;
}

// Names in the map that this file does not contain are ignored, which lets one map serve several
// region files. The result is true when the types are in place, whether or not a write was needed.
bool rewriteBoundaryRoles(const QString& boundaryPath, const PatchRoleMap& roles, QString* error)
{
    if (error)
        error->clear();
    // Checks the whole map before the file is opened, including roles for patches that turn out
    // not to be in it.
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        if (it.value() != QLatin1String("wall") && it.value() != QLatin1String("patch") &&
            it.value() != QLatin1String("symmetry"))
            return fail(error, QStringLiteral("Unsupported assigned boundary role: ") + it.value(),
                        boundaryPath);

    QFile file(boundaryPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Cannot read mesh boundary: ") + file.errorString(),
                    boundaryPath);
    // The token ranges count characters of this string, so it must stay unchanged until the
    // replacements are made at the end.
    QString text = QString::fromUtf8(file.readAll());
    file.close();

    QList<BoundaryToken> tokens;
    QString tokenError;
    if (!tokenizeBoundary(text, tokens, tokenError))
        return fail(error, tokenError, boundaryPath);

    // The header: blocks up to the '(' that opens the patch list, after the patch count.
    qsizetype listStart = -1;
    int depth = 0;
    for (qsizetype t = 0; t < tokens.size() && listStart < 0; ++t) {
        const QString& s = tokens.at(t).text;
        if (s == QLatin1String("{")) {
            ++depth;
        } else if (s == QLatin1String("}")) {
            if (--depth < 0)
                return fail(error, QStringLiteral("Invalid boundary header."), boundaryPath);
        } else if (s == QLatin1String("(") && depth == 0) {
            listStart = t;
        }
    }
    // Covers a list that was not found (-1) and a '(' that is the first token (0), where there is
    // no count in front of it to read.
    if (listStart <= 0)
        return fail(error, QStringLiteral("Missing mesh boundary list."), boundaryPath);
    quint64 declared = 0;
    if (!readUnsigned(tokens.at(listStart - 1).text, &declared))
        return fail(error, QStringLiteral("Invalid boundary patch count."), boundaryPath);

    QList<TypeReplacement> replacements;
    QSet<QString> seen;
    quint64 count = 0;
    bool closed = false;
    qsizetype t = listStart + 1;
    while (t < tokens.size()) {
        if (tokens.at(t).text == QLatin1String(")")) {
            closed = true;
            break;
        }
        const QString name = tokens.at(t).text;
        // At this point t must stand on a name with a '{' after it. A repeated name is refused
        // too, since one role could not tell the two patches apart.
        if (t + 1 >= tokens.size() || tokens.at(t + 1).text != QLatin1String("{") ||
            seen.contains(name))
            return fail(error, QStringLiteral("Invalid or duplicate boundary patch: ") + name,
                        boundaryPath);
        seen.insert(name);
        ++count;

        const BoundaryToken* typeValue = nullptr;
        bool hasFaces = false, hasStart = false;
        // The opening brace at t + 1 is already counted, so the body starts at t + 2 on level 1,
        // and the '}' that brings the level to 0 ends the patch with b standing on it.
        int level = 1;
        qsizetype b = t + 2;
        for (; b < tokens.size(); ++b) {
            const QString& s = tokens.at(b).text;
            if (s == QLatin1String("{")) {
                ++level;
                continue;
            }
            if (s == QLatin1String("}")) {
                if (--level == 0)
                    break;
                continue;
            }
            const QString& previous = tokens.at(b - 1).text;
            // A keyword counts only on the patch's own level and right after '{', ';' or '}'. In
            // "inGroups 1(type);" the word type follows a '(' and is passed over, as is a type
            // entry in a nested block.
            const bool entryStart = level == 1 && (previous == QLatin1String("{") ||
                                                   previous == QLatin1String(";") ||
                                                   previous == QLatin1String("}"));
            if (!entryStart || (s != QLatin1String("type") && s != QLatin1String("nFaces") &&
                                s != QLatin1String("startFace")))
                continue;
            // An entry must be keyword, one value and ';', as in "nFaces 20;". Anything else is
            // refused, because the value's range could not be replaced reliably.
            if (b + 2 >= tokens.size() || tokens.at(b + 2).text != QLatin1String(";"))
                return fail(error, QStringLiteral("Malformed boundary entry in ") + name,
                            boundaryPath);
            const BoundaryToken& value = tokens.at(b + 1);
            if (s == QLatin1String("type")) {
                if (typeValue)
                    return fail(error, QStringLiteral("Duplicate boundary type in ") + name,
                                boundaryPath);
                typeValue = &value;
            } else {
                // The number is only checked for its form; its value is not used.
                if (!readUnsigned(value.text))
                    return fail(error,
                                QStringLiteral("Invalid boundary face addressing in ") + name,
                                boundaryPath);
                (s == QLatin1String("nFaces") ? hasFaces : hasStart) = true;
            }
            b += 2;  // the loop steps over the ';'
        }
        // Reaching the end of the tokens means the block was not closed. The three entries are
        // required even for a patch without an assigned role.
        if (b >= tokens.size() || !typeValue || !hasFaces || !hasStart)
            return fail(error, QStringLiteral("Incomplete boundary patch: ") + name, boundaryPath);

        const auto role = roles.constFind(name);
        // A patch without a role, or already of the right type, is left alone. An existing
        // symmetryPlane with the role symmetry does differ and becomes symmetry.
        if (role != roles.constEnd() && typeValue->text != role.value()) {
            if (!isPhysicalType(typeValue->text))
                return fail(error,
                            QStringLiteral("Cannot replace coupled or dimensional patch '%1' of "
                                           "type '%2' with a physical BC.")
                                .arg(name, typeValue->text),
                            boundaryPath);
            // Only noted here. Editing the text now would shift the ranges of later tokens, and an
            // error in a later patch could no longer leave the file as it was.
            replacements.append({typeValue->begin, typeValue->end, role.value()});
        }
        t = b + 1;
    }
    // With a declared count of 3 and two patches in the list the file is refused before anything
    // is written.
    if (!closed || count != declared)
        return fail(error, QStringLiteral("Boundary patch count does not match its list."),
                    boundaryPath);
    if (replacements.isEmpty())
        return true;

    // Replacing from the back keeps the remaining ranges valid. Turning "patch" at 100 to 105 into
    // "wall" shortens the text by one, which moves only what comes after it.
    std::sort(replacements.begin(), replacements.end(),
              [](const TypeReplacement& a, const TypeReplacement& b) { return a.begin > b.begin; });
    for (const TypeReplacement& r : replacements)
        text.replace(r.begin, r.end - r.begin, r.text);
    const QByteArray bytes = text.toUtf8();
    // QSaveFile writes to a temporary file and puts it in place on commit. Leaving early, as after
    // a short write, discards it and keeps the old boundary file.
    QSaveFile out(boundaryPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, QStringLiteral("Cannot stage boundary metadata: ") + out.errorString(),
                    boundaryPath);
    if (out.write(bytes) != bytes.size() || !out.commit())
        return fail(error, QStringLiteral("Cannot commit boundary metadata: ") + out.errorString(),
                    boundaryPath);
    return true;
}

bool assignBoundaryRoles(const QString& caseDir, const QList<strInlet>& inlets,
                         const QList<strOutlet>& outlets, const QList<strWall>& walls,
                         const QList<strSymmetry>& symmetries, QString* error)
{
    if (error)
        error->clear();
    PatchRoleMap roles;
    // Once ok is false the remaining calls are skipped, so error keeps the message of the first
    // conflict. This happens before any file is looked for.
    bool ok = true;
    for (const strInlet& r : inlets)
        ok = ok && assignPatchRole(roles, error, r.geometryName, QStringLiteral("patch"));
    for (const strOutlet& r : outlets)
        ok = ok && assignPatchRole(roles, error, r.geometryName, QStringLiteral("patch"));
    for (const strWall& r : walls)
        ok = ok && assignPatchRole(roles, error, r.geometryName, QStringLiteral("wall"));
    for (const strSymmetry& r : symmetries)
        ok = ok && assignPatchRole(roles, error, r.geometryName, QStringLiteral("symmetry"));
    if (!ok)
        return false;

    const QString constant = caseDir + QStringLiteral("/constant");
    QStringList files;
    if (QFileInfo::exists(constant + QStringLiteral("/polyMesh/boundary")))
        files << constant + QStringLiteral("/polyMesh/boundary");
    // A region named fluid has its mesh under constant/fluid/polyMesh. Folders without a boundary
    // file are passed over, so others in constant do no harm.
    for (const QString& region :
         QDir(constant).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        const QString path = constant + QLatin1Char('/') + region + QStringLiteral("/polyMesh/boundary");
        if (QFileInfo::exists(path))
            files << path;
    }
    if (files.isEmpty()) {
        if (error)
            *error = QStringLiteral("No mesh boundary found in ") + caseDir;
        return false;
    }
    // Files are committed one at a time with the same map. If the second is refused, the first
    // already has its new types; a repeated run finds them matching and does not write that file
    // again.
    for (const QString& path : files)
        if (!rewriteBoundaryRoles(path, roles, error))
            return false;
    return true;
}
