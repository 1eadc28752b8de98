/*
 * Writes a minimal OpenFOAM phi file into a temporary case and checks the mass flow summed over
 * the patch "inlet". The cases vary only the text of the boundary field, and the function is told
 * the patch's face count, 3, which a list must match.
 */
#include "post/compute/flowintegrals.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// The face flux of patch "inlet" (3 faces) written in several forms: comments anywhere,
// signs, other characters than ASCII, another patch's list before it, and text that only
// looks like an entry.
TEST(PatchMassFlowFromFaceFlux, ReadsTheListInEveryWrittenForm)
{
    struct Case {
        const char* name;
        QByteArray boundary;
        bool ok;
        double value;
    };
    const QByteArray inlet = "inlet { type calculated; value nonuniform List<scalar> 3 ";
    // Accepted lists give the sum of their entries, as in 1 - 0.2 + 5 = 5.8; a uniform value
    // counts once per face, so -0.5 on 3 faces is -1.5. The list "(9 9 9) x;" is passed over
    // because no semicolon follows it directly, which leaves 1 + 1 + 1 = 3.
    const std::vector<Case> cases{
        {"plain", inlet + "(1 2 3.5);}", true, 6.5},
        {"signs and exponents", inlet + "(+1 -2e-1 .5E1);}", true, 5.8},
        {"comments", "// inlet { value uniform 9; }\n" + inlet +
                         "(1 /* 7 ) ; */ 2 // 8\n 3);}", true, 6.0},
        {"an unclosed comment mark", inlet + "(1 2 3);} /* no end", true, 6.0},
        {"not ASCII", "outlet { note \"\xc3\xa9t\xc3\xa9\"; value nonuniform List<scalar> 2 "
                      "(4 5); }\n" + inlet + "(1 2 3);}", true, 6.0},
        {"uniform", "inlet { type calculated; value uniform -0.5; }", true, -1.5},
        {"a list not closed by a semicolon first",
         "inlet { a value nonuniform List<scalar> 3 (9 9 9) x; " +
             QByteArray("value nonuniform List<scalar> 3 (1 1 1); }"), true, 3.0},
        {"too few entries", inlet + "(1 2);}", false, 0.0},
        {"an unreadable entry", inlet + "(1 x 3);}", false, 0.0},
        {"a non-finite entry", inlet + "(1 inf 3);}", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/0.5");
        QFile file(dir.path() + "/0.5/phi");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("FoamFile { version 2.0; format ascii; class surfaceScalarField; object phi; "
                   "}\ndimensions [1 0 -1 0 0 0 0];\ninternalField uniform 0;\nboundaryField\n{\n" +
                   c.boundary + "\n}\n");
        file.close();
        const FlowValue flow = patchMassFlowFromFaceFlux(dir.path(), "0.5", "inlet", 3);
        EXPECT_EQ(flow.ok, c.ok);
        // A refused list is judged by ok alone.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(flow.value, c.value);
        }
    }
}

}  // namespace
