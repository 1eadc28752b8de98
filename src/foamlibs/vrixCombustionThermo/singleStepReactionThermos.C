/*---------------------------------------------------------------------------*\
    The one-step reacting mixture (singleStepReactingMixture) that the eddy
    dissipation model (EDM) of rhoReactingFoam needs, for the gas
    thermophysics OpenFOAM does not instantiate it for: it does for
    Sutherland viscosity with JANAF heat capacity only.
\*---------------------------------------------------------------------------*/

#include "makeReactionThermo.H"
#include "rhoReactionThermo.H"
#include "heRhoThermo.H"
#include "singleStepReactingMixture.H"
#include "vrixThermoPhysicsTypes.H"

namespace Foam
{

makeThermoPhysicsReactionThermos
(
    rhoThermo,
    rhoReactionThermo,
    heRhoThermo,
    singleStepReactingMixture,
    constGasHThermoPhysics
);

makeThermoPhysicsReactionThermos
(
    rhoThermo,
    rhoReactionThermo,
    heRhoThermo,
    singleStepReactingMixture,
    constJanafGasHThermoPhysics
);

makeThermoPhysicsReactionThermos
(
    rhoThermo,
    rhoReactionThermo,
    heRhoThermo,
    singleStepReactingMixture,
    sutherlandConstGasHThermoPhysics
);

} // End namespace Foam
