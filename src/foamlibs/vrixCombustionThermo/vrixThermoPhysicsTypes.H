/*---------------------------------------------------------------------------*\
    The gas thermophysics of a reacting mixture as the material dialog offers
    them: constant or Sutherland viscosity, each with a constant or a JANAF
    heat capacity, of a perfect gas in sensible enthalpy. OpenFOAM names two
    of the four (constGasHThermoPhysics: constant both; gasHThermoPhysics:
    Sutherland and JANAF); these are the other two.
\*---------------------------------------------------------------------------*/

#ifndef vrixThermoPhysicsTypes_H
#define vrixThermoPhysicsTypes_H

#include "specie.H"
#include "perfectGas.H"
#include "hConstThermo.H"
#include "janafThermo.H"
#include "sensibleEnthalpy.H"
#include "thermo.H"
#include "constTransport.H"
#include "sutherlandTransport.H"
#include "thermoPhysicsTypes.H"

namespace Foam
{
    //- Constant viscosity, JANAF heat capacity
    typedef
    constTransport
    <
        species::thermo
        <
            janafThermo<perfectGas<specie>>,
            sensibleEnthalpy
        >
    > constJanafGasHThermoPhysics;

    //- Sutherland viscosity, constant heat capacity
    typedef
    sutherlandTransport
    <
        species::thermo
        <
            hConstThermo<perfectGas<specie>>,
            sensibleEnthalpy
        >
    > sutherlandConstGasHThermoPhysics;
}

#endif
