// The README's pictures are taken from the end-to-end duct test (VRIX_DOCS_SHOTS names their
// folder). Tests run in the plain Qt look; for the pictures the window gets the look the program
// itself starts with, so that they show what a user sees.
#include "widgets/appearance.h"
#include "widgets/axisviewcontrol.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>

namespace {

class DocsLook : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VRIX_DOCS_SHOTS"))
            return;
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        Appearance::apply(Appearance::Modern, false);
        setAxisViewTheme(&Appearance::viewTextColor, &Appearance::installObserver);
    }
};

[[maybe_unused]] const auto* const docsLook = ::testing::AddGlobalTestEnvironment(new DocsLook);

}  // namespace
