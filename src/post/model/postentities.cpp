/*
 * Keeps the user's points, lines, planes and per-patch plot records, and tells the windows when
 * they change. New entities come in through setGeoPost, which rejects duplicates, numbers the
 * record, appends it and emits it; a line needs two calls, with the first point held in
 * pendingLine_ between them. Saved records come in through loadPostData, which fits the patch
 * records to resultPatchNames_, so the result's names must be known before if they are to be
 * filtered. The bar and vector handlers look up a plane or patch record, write part of its
 * settings and finish in settingsChanged. Lookups return references or pointers into the lists, to
 * be used before the list changes again.
 */
#include "post/model/post.h"

#include "base/logger.h"
#include "platform/prompt.h"
#include "post/compute/resultpatchnames.h"

#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

// Compares axis by axis with an absolute tolerance: x values of 1.0 and 1.0000005 match, 1.0 and
// 1.00001 do not. A NaN coordinate matches nothing, because comparisons with NaN are false.
bool samePosition(double ax, double ay, double az, double bx, double by, double bz)
{
    return std::abs(ax - bx) <= 1e-6 && std::abs(ay - by) <= 1e-6 && std::abs(az - bz) <= 1e-6;
}

// One above the largest number in use; after the largest int (a project file may hold it) the
// smallest positive number no record has.
template <typename Records>
int nextId(const Records& records)
{
    // Starting from 0 makes an empty list give 1 and keeps negative numbers out of the result. Ids
    // 1, 2 and 5 give 6: the gap at 3 is not filled while the normal path holds.
    int largest = 0;
    for (const auto& record : records)
        largest = std::max(largest, record.id);
    // Adding one to the largest int would be signed overflow, which is undefined in C++, hence the
    // test before the sum.
    if (largest < std::numeric_limits<int>::max())
        return largest + 1;
    std::set<int> used;
    for (const auto& record : records)
        used.insert(record.id);
    // With ids 1, 2 and the largest int, the search passes 1 and 2 and returns 3.
    int id = 1;
    while (used.count(id))
        ++id;
    return id;
}

void information(const QString& title, const QString& text)
{
    vrix::Prompt::information(nullptr, title, text);
}

bool parallelNormals(const QVector3D& a, const QVector3D& b)
{
    // A vector of almost no length has no direction to compare, so it counts as parallel to
    // nothing. The limit is on the squared length, so it means a length of 1e-10.
    if (a.lengthSquared() < 1e-20f || b.lengthSquared() < 1e-20f)
        return false;
    // For unit vectors the dot product is the cosine of the angle between them: 1 for equal and -1
    // for opposite directions. Both pass, since a plane with its normal flipped is still the same
    // plane. The tolerance of 1e-6 on the cosine allows about 0.08 degrees.
    const double d = QVector3D::dotProduct(a.normalized(), b.normalized());
    return std::abs(1.0 - d) <= 1e-6 || std::abs(d + 1.0) <= 1e-6;
}

// Writes only the range part of the settings, while setVectorLook writes only the scaling and
// density part. A vector plot keeps both in one record, so each handler leaves the other's values
// alone.
void setBarRange(postBarSettings& settings, bool autoRange, double minValue, double maxValue,
                 int ticks)
{
    settings.autoRange = autoRange;
    settings.min = minValue;
    settings.max = maxValue;
    settings.ticks = ticks;
}

void setVectorLook(postBarSettings& settings, bool autoScale, double scaleFactor, int density,
                   bool uniformLength, bool projected)
{
    settings.autoScale = autoScale;
    settings.scaleFactor = scaleFactor;
    settings.density = density;
    settings.uniformLength = uniformLength;
    settings.projected = projected;
}

}  // namespace

// Finds the record by exact, case-sensitive name, or appends a default one, so asking for a record
// can lengthen patches_. The reference points into the list and must be used before anything else
// is appended or removed.
postPatch& Post::patchRecord(const QString& name)
{
    for (postPatch& patch : patches_)
        if (patch.name.trimmed() == name)
            return patch;
    postPatch patch;
    patch.name = name;
    patches_.append(patch);
    return patches_.last();
}

// The value of idPost selects the entity: 1 for a point, 2 for one end of a line, 3 for a plane;
// other values do nothing. For a plane the three numbers are axis intercepts, not a position.
void Post::setGeoPost(double px, double py, double pz, int idPost)
{
    if (idPost == 1) {
        // Records with an id of 0 or less do not block a new point at the same place; the line and
        // plane checks use the same rule.
        for (const postPoint& p : std::as_const(points_))
            if (p.id > 0 && samePosition(p.x, p.y, p.z, px, py, pz)) {
                information(tr("Duplicate point"),
                            tr("Point %1 already exists.\nCreation canceled.").arg(p.label));
                return;
            }
        postPoint point;
        point.id = nextId(points_);
        point.label = QStringLiteral("Pnt%1").arg(point.id);
        point.x = px;
        point.y = py;
        point.z = pz;
        points_.append(point);
        Logger::instance().log(0, QString(), QStringLiteral("Point added: %1").arg(point.label));
        // The new record is sent by itself first, then emitPostData sends the complete lists,
        // which already contain it.
        emit pointToPostWin(point);
        emitPostData();
    } else if (idPost == 2) {
        // The first call only stores the start and shows a temporary point. Nothing enters lines_
        // until a second call brings the end.
        if (!linePending_) {
            pendingLine_ = postLine();
            pendingLine_.x1 = px;
            pendingLine_.y1 = py;
            pendingLine_.z1 = pz;
            linePending_ = true;
            emit tempPointToPostWin(QVector3D(px, py, pz));
            return;
        }
        postLine line = pendingLine_;
        line.x2 = px;
        line.y2 = py;
        line.z2 = pz;
        // The pending state is cleared before the checks, so a line canceled below does not leave
        // its start behind: the next call begins a new line. From here on each way out has to
        // remove the temporary point.
        linePending_ = false;
        pendingLine_ = postLine();
        if (samePosition(line.x1, line.y1, line.z1, line.x2, line.y2, line.z2)) {
            information(tr("Invalid line"),
                        tr("Line start and end points are the same.\nCreation canceled."));
            emit removeTempPointToPostWin();
            return;
        }
        for (const postLine& l : std::as_const(lines_)) {
            // Direction does not matter: a line from (0,0,0) to (1,0,0) is a duplicate of one from
            // (1,0,0) to (0,0,0).
            const bool same = samePosition(l.x1, l.y1, l.z1, line.x1, line.y1, line.z1) &&
                              samePosition(l.x2, l.y2, l.z2, line.x2, line.y2, line.z2);
            const bool reversed = samePosition(l.x1, l.y1, l.z1, line.x2, line.y2, line.z2) &&
                                  samePosition(l.x2, l.y2, l.z2, line.x1, line.y1, line.z1);
            if (l.id > 0 && (same || reversed)) {
                information(tr("Duplicate line"),
                            tr("Line %1 already exists.\nCreation canceled.").arg(l.label));
                emit removeTempPointToPostWin();
                return;
            }
        }
        line.id = nextId(lines_);
        line.label = QStringLiteral("Ln%1").arg(line.id);
        lines_.append(line);
        Logger::instance().log(0, QString(), QStringLiteral("Line added: %1").arg(line.label));
        emit lineToPostWin(line);
        emit removeTempPointToPostWin();
        emitPostData();
    } else if (idPost == 3) {
        postPlane plane;
        plane.ox = static_cast<float>(px);
        plane.oy = static_cast<float>(py);
        plane.oz = static_cast<float>(pz);
        // Turns the intercepts into an origin and a normal in place. It has to come before the
        // duplicate test, because the stored planes already hold the converted form. Intercepts 2,
        // 2, 0 become the origin (1,1,0) and a normal along (1,1,0), and those are compared.
        planeDefinition(plane);
        const QVector3D normal(plane.nx, plane.ny, plane.nz);
        for (const postPlane& p : std::as_const(planes_))
            if (p.id > 0 && samePosition(p.ox, p.oy, p.oz, plane.ox, plane.oy, plane.oz) &&
                parallelNormals(QVector3D(p.nx, p.ny, p.nz), normal)) {
                information(tr("Duplicate plane"),
                            tr("Plane %1 already exists.\nCreation canceled.").arg(p.label));
                return;
            }
        plane.id = nextId(planes_);
        plane.label = QStringLiteral("Pln%1").arg(plane.id);
        planes_.append(plane);
        Logger::instance().log(0, QString(), QStringLiteral("Plane added: %1").arg(plane.label));
        emit planeToPostWin(plane);
        emitPostData();
    }
}

// On entry ox, oy and oz are the intercepts on the x, y and z axes; on return they are a point on
// the plane, and nx, ny and nz its normal. Call it once per plane: a second call would read the
// computed origin as intercepts and give another plane.
void Post::planeDefinition(postPlane& pl)
{
    const float a = pl.ox, b = pl.oy, c = pl.oz;
    // An intercept of practically zero means that the plane does not cut that axis, so it runs
    // parallel to it. The branches below cover each combination of axes that are cut.
    const bool hasA = std::abs(double(a)) > 1e-12, hasB = std::abs(double(b)) > 1e-12,
               hasC = std::abs(double(c)) > 1e-12;
    QVector3D origin, normal;
    if (hasA && hasB && hasC) {
        // The origin is the centroid of the triangle between the three intercepts. The normal of
        // x/a + y/b + z/c = 1 is (1/a, 1/b, 1/c), here multiplied by abc to avoid the divisions.
        // Intercepts 1, 2, 3 give the origin (0.333, 0.667, 1) and the normal (6, 3, 2), whose
        // length is 7, so it ends as (0.857, 0.429, 0.286).
        origin = QVector3D(a / 3.0f, b / 3.0f, c / 3.0f);
        normal = QVector3D(b * c, a * c, a * b);
    } else if (hasA && hasB) {
        // With two intercepts the origin is the midpoint between them: 2 and 4 on x and y give (1,
        // 2, 0) and the normal (0.5, 0.25, 0) before scaling.
        origin = QVector3D(a / 2.0f, b / 2.0f, 0.0f);
        normal = QVector3D(1.0f / a, 1.0f / b, 0.0f);
    } else if (hasA && hasC) {
        origin = QVector3D(a / 2.0f, 0.0f, c / 2.0f);
        normal = QVector3D(1.0f / a, 0.0f, 1.0f / c);
    } else if (hasA) {
        // One intercept gives a plane perpendicular to that axis. The normal points along the
        // positive axis for a negative intercept too.
        origin = QVector3D(a, 0.0f, 0.0f);
        normal = QVector3D(1.0f, 0.0f, 0.0f);
    } else if (hasB && hasC) {
        origin = QVector3D(0.0f, b / 2.0f, c / 2.0f);
        normal = QVector3D(0.0f, 1.0f / b, 1.0f / c);
    } else if (hasB) {
        origin = QVector3D(0.0f, b, 0.0f);
        normal = QVector3D(0.0f, 1.0f, 0.0f);
    } else if (hasC) {
        origin = QVector3D(0.0f, 0.0f, c);
        normal = QVector3D(0.0f, 0.0f, 1.0f);
    } else {
        // No intercept at all gives a plane normal to z, just above the coordinate origin.
        origin = QVector3D(0.0f, 0.0f, 1e-5f);
        normal = QVector3D(0.0f, 0.0f, 1.0f);
    }
    const float squared = normal.lengthSquared();
    // Written as a negation so that a NaN, for which the comparison is false, takes the fallback
    // normal along with a zero length.
    if (!(squared > 0.0f)) {
        normal = QVector3D(0.0f, 0.0f, 1.0f);
    } else {
        const float length = std::hypot(normal.x(), normal.y(), normal.z());
        if (std::abs(length - 1.0f) > 1e-5f && std::abs(length) > 1e-5f)
            normal /= length;
    }
    pl.ox = origin.x();
    pl.oy = origin.y();
    pl.oz = origin.z();
    pl.nx = normal.x();
    pl.ny = normal.y();
    pl.nz = normal.z();
}

// Points, lines and planes replace the present ones as given; patch records are rebuilt one by one
// against the patches of the loaded result.
void Post::loadPostData(QList<postPoint> pts, QList<postLine> lns, QList<postPlane> pls,
                        QList<postPatch> pas)
{
    points_ = pts;
    lines_ = lns;
    planes_ = pls;
    patches_.clear();
    const auto known = [this](const QString& name) {
        return resultPatchNames_.contains(name, Qt::CaseInsensitive);
    };
    // Several saved records can end up under one name, so they are merged: the field lists are
    // joined without repeats, and for bar settings of the same field the later record wins. Vector
    // settings are taken over only from a record that has a vector plot, so one without it cannot
    // switch the plot off.
    const auto add = [this](postPatch record, const QString& name) {
        for (postPatch& patch : patches_) {
            if (patch.name.trimmed().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString& var : std::as_const(record.contourVars))
                if (!var.trimmed().isEmpty() && !patch.contourVars.contains(var.trimmed()))
                    patch.contourVars.append(var.trimmed());
            for (auto it = record.contourSettings.cbegin(); it != record.contourSettings.cend();
                 ++it)
                if (!it.key().trimmed().isEmpty())
                    patch.contourSettings[it.key().trimmed()] = it.value();
            if (record.hasVector) {
                patch.hasVector = true;
                patch.vectorSettings = record.vectorSettings;
            }
            return;
        }
        // The first record for a name is kept whole. It was passed by value because it is renamed
        // here, and the same saved record may be added once for each side.
        record.name = name;
        patches_.append(record);
    };
    for (const postPatch& record : std::as_const(pas)) {
        const QString name = patchNameFromInterfaceSide(record.name).trimmed();
        if (name.isEmpty())
            continue;
        // A saved "baffle" that the result lacks is looked up as "baffle_1" and "baffle_2", and
        // its plots go to whichever of them exists.
        const QString slave = name + QStringLiteral("_1"), master = name + QStringLiteral("_2");
        if (!known(name) && (known(slave) || known(master))) {
            // A plot saved on a wall that the result shows as two interface sides.
            for (const QString& side : {slave, master})
                if (known(side))
                    add(record, side);
        } else if (known(name) || resultPatchNames_.isEmpty()) {
            // A record whose patch the result does not have is dropped, unless no patch names are
            // known yet; then it is kept under its own name.
            add(record, name);
        }
    }
    emitPostData();
}

void Post::deletePostEntity(int id, const QString& kind, const QString& var)
{
    // Patch kinds are found by their content, not by number, so the requirement of a positive id
    // applies only to the other kinds.
    const bool patchKind = kind == QLatin1String("patchContour") || kind == QLatin1String("patchVector");
    if (kind.isEmpty() || (id < 1 && !patchKind))
        return;
    const QString field = var.trimmed();
    bool changed = false;
    const auto removeById = [id](auto& list) {
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).id == id) {
                // Returning straight after the removal matters, as the later indices have shifted;
                // ids are expected to be unique.
                list.removeAt(i);
                return true;
            }
        return false;
    };
    // Removes each spelling of the field regardless of case, and reports through the change in
    // size whether anything was removed.
    const auto removeField = [&field](QStringList& vars) {
        const qsizetype before = vars.size();
        vars.erase(std::remove_if(vars.begin(), vars.end(),
                                  [&field](const QString& v) {
                                      return v.compare(field, Qt::CaseInsensitive) == 0;
                                  }),
                   vars.end());
        return vars.size() != before;
    };
    if (kind == QLatin1String("point")) {
        changed = removeById(points_);
    } else if (kind == QLatin1String("line")) {
        changed = removeById(lines_);
    } else if (kind == QLatin1String("plane")) {
        changed = removeById(planes_);
    } else if (kind == QLatin1String("contour")) {
        // Only the field's entry in the list goes. Its bar settings stay in contourSettings and
        // apply again if the field is added back.
        if (postPlane* plane = planeWithId(id); plane && !field.isEmpty())
            changed = removeField(plane->contourVars);
    } else if (kind == QLatin1String("vector")) {
        if (postPlane* plane = planeWithId(id); plane && plane->hasVector) {
            plane->hasVector = false;
            changed = true;
        }
    } else if (kind == QLatin1String("patchContour")) {
        // The request names no patch: the first patch that lists the field loses it.
        for (postPatch& patch : patches_)
            if (!field.isEmpty() && removeField(patch.contourVars)) {
                changed = true;
                break;
            }
    } else if (kind == QLatin1String("patchVector")) {
        for (postPatch& patch : patches_)
            if (patch.hasVector) {
                // Only the flag is cleared, on the first patch that has it set; the vector
                // settings stay in the record.
                patch.hasVector = false;
                changed = true;
                break;
            }
    }
    // A request that matched nothing sends no signal.
    if (changed)
        emitPostData();
}

// Finds the plane by its label and makes sure it has the requested plot before the report is
// written. The report is requested even when the plot was there already; an unknown label does
// nothing.
void Post::planeForReport(const QString& label, const QString& field, bool contour)
{
    for (postPlane& plane : planes_) {
        if (plane.label != label)
            continue;
        const QString var = field.trimmed();
        if (!contour)
            plane.hasVector = true;
        else if (!var.isEmpty() && !plane.contourVars.contains(var, Qt::CaseInsensitive))
            plane.contourVars.append(var);
        emitResultReport();
        return;
    }
}

void Post::onPlaneContourBarSettingsChanged(int planeId, const QString& var, bool autoRange,
                                            double minValue, double maxValue, int ticks)
{
    const QString field = var.trimmed();
    postPlane* plane = planeWithId(planeId);
    if (!plane || field.isEmpty())
        return;
    // Indexing creates default settings for a field that has none yet. The key is trimmed, as in
    // loadPostData, so both reach the same entry.
    setBarRange(plane->contourSettings[field], autoRange, minValue, maxValue, ticks);
    settingsChanged();
}

void Post::onPlaneVectorBarSettingsChanged(int planeId, bool autoRange, double minValue,
                                           double maxValue, int ticks)
{
    if (postPlane* plane = planeWithId(planeId)) {
        setBarRange(plane->vectorSettings, autoRange, minValue, maxValue, ticks);
        settingsChanged();
    }
}

void Post::onPlaneVectorSettingsChanged(int planeId, bool autoScale, double scaleFactor,
                                        int density, bool uniformLength, bool projected)
{
    if (postPlane* plane = planeWithId(planeId)) {
        setVectorLook(plane->vectorSettings, autoScale, scaleFactor, density, uniformLength,
                      projected);
        settingsChanged();
    }
}

void Post::onPatchContourBarSettingsChanged(const QString& patchName, const QString& var,
                                            bool autoRange, double minValue, double maxValue,
                                            int ticks)
{
    const QString name = patchNameFromInterfaceSide(patchName);
    const QString field = var.trimmed();
    // Checked before patchRecord, which would otherwise append a record without a name.
    if (name.isEmpty() || field.isEmpty())
        return;
    setBarRange(patchRecord(name).contourSettings[field], autoRange, minValue, maxValue, ticks);
    settingsChanged();
}

void Post::onPatchVectorBarSettingsChanged(const QString& patchName, bool autoRange,
                                           double minValue, double maxValue, int ticks)
{
    const QString name = patchNameFromInterfaceSide(patchName);
    if (name.isEmpty())
        return;
    setBarRange(patchRecord(name).vectorSettings, autoRange, minValue, maxValue, ticks);
    settingsChanged();
}

void Post::onPatchVectorSettingsChanged(const QString& patchName, bool autoScale,
                                        double scaleFactor, int density, bool uniformLength,
                                        bool projected)
{
    const QString name = patchNameFromInterfaceSide(patchName);
    if (name.isEmpty())
        return;
    // Stores the look without setting hasVector, so changing settings does not by itself turn the
    // vector plot on.
    setVectorLook(patchRecord(name).vectorSettings, autoScale, scaleFactor, density,
                  uniformLength, projected);
    settingsChanged();
}

// The pointer goes into planes_ and is valid only until the list changes. Numbers of 0 or less are
// refused, even if a loaded record carries one.
postPlane* Post::planeWithId(int id)
{
    if (id <= 0)
        return nullptr;
    for (postPlane& plane : planes_)
        if (plane.id == id)
            return &plane;
    return nullptr;
}

// A changed setting affects both the stored records and the report, so both are sent, the records
// first.
void Post::settingsChanged()
{
    emitPostData();
    emitResultReport();
}
