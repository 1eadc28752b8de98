/*---------------------------------------------------------------------------*\
    What a one-step mixture of the two mixed gas thermophysics (constant
    viscosity with JANAF heat capacity, Sutherland viscosity with constant
    heat capacity) needs besides its thermo, all of which OpenFOAM has for the
    two it names: the reactions the reactions file may hold (Arrhenius, and
    the infinitely fast one of the eddy dissipation model), the reader of
    OpenFOAM's own reaction and species files, and the eddy dissipation
    combustion model itself.
\*---------------------------------------------------------------------------*/

#include "vrixThermoPhysicsTypes.H"

#include "makeReaction.H"
#include "ArrheniusReactionRate.H"
#include "infiniteReactionRate.H"

#include "chemistryReader.H"
#include "foamChemistryReader.H"

#include "makeCombustionTypes.H"
#include "rhoReactionThermo.H"
#include "eddyDissipationDiffusionModel.H"
#include "eddyDissipationModelBase.H"
#include "singleStepCombustion.H"

#define makeVrixMixedThermoCombustion(Thermo, Reaction)                        \
                                                                               \
    defineTemplateTypeNameAndDebug(Reaction, 0);                               \
    defineTemplateRunTimeSelectionTable(Reaction, dictionary);                 \
                                                                               \
    makeIRNReactions(Thermo, ArrheniusReactionRate)                            \
    makeIRNReactions(Thermo, infiniteReactionRate)                             \
                                                                               \
    makeChemistryReader(Thermo);                                               \
    makeChemistryReaderType(foamChemistryReader, Thermo);                      \
                                                                               \
    makeCombustionTypesThermo                                                  \
    (                                                                          \
        eddyDissipationDiffusionModel,                                         \
        rhoReactionThermo,                                                     \
        Thermo                                                                 \
    );

namespace Foam
{
    typedef Reaction<constJanafGasHThermoPhysics> constJanafGasHReaction;
    typedef Reaction<sutherlandConstGasHThermoPhysics>
        sutherlandConstGasHReaction;

    makeVrixMixedThermoCombustion
    (
        constJanafGasHThermoPhysics,
        constJanafGasHReaction
    )

    makeVrixMixedThermoCombustion
    (
        sutherlandConstGasHThermoPhysics,
        sutherlandConstGasHReaction
    )
}
