/*---------------------------------------------------------------------------*\
    vrixFanSwirl: the velocity of a fan interface that turns the flow leaving it.

    A fan is an internal surface meshed as a pair of cyclic patches. This
    condition is a velocity jump across that pair: the flow keeps its axial
    velocity through the fan and, on the side it leaves towards, between the
    hub and the tip radius, turns about the fan's axis at the swirl angle

        u_t = tan(swirlAngle) * u_a

    where u_a is the face's own axial velocity (its flux over its area, over
    the face density for a mass flux) and u_t the velocity about the axis
    through `origin`. The axis is the owner patch's mean normal; the fan blows
    along it, or against it when `reverse` is set, and turns the flow
    right-handed about the direction it blows for a positive angle. The side
    the flow comes from keeps its velocity.

    The jump is computed face by face from the current flux on the owner
    patch, so that a face whose flow runs the other way has its swirl on the
    other side, and the neighbour patch takes the same jump with the opposite
    sign (jumpCyclicFvPatchField): no face depends on another rank's values
    but for the fan's axis, a sum over the whole owner patch.

    Entries (both halves):
        type        vrixFanSwirl;
        patchType   cyclic;
        swirlAngle  15;          // degrees, below 90 in magnitude
        reverse     false;       // the fan blows against the owner's normal
        origin      (0 0 0);     // a point on the fan's axis
        hubRadius   0.002;       // m; faces nearer the axis keep their velocity
        tipRadius   0.009;       // m; faces further out keep their velocity
        jump        uniform (0 0 0);
        value       uniform (0 0 0);
\*---------------------------------------------------------------------------*/

#ifndef vrixFanSwirlFvPatchVectorField_H
#define vrixFanSwirlFvPatchVectorField_H

#include "fixedJumpFvPatchField.H"

namespace Foam
{

class vrixFanSwirlFvPatchVectorField
:
    public fixedJumpFvPatchField<vector>
{
    // Private data

        //- Swirl angle, degrees
        scalar swirlAngle_;

        //- Whether the fan blows against the owner patch's normal
        bool reverse_;

        //- A point on the fan's axis
        vector origin_;

        //- The radii between which the fan turns the flow
        scalar hubRadius_;
        scalar tipRadius_;


    // Private member functions

        //- Refuses entries no fan can have
        void checkEntries(const dictionary& dict) const;

        //- The jump of the owner patch's faces for the current flux
        tmp<vectorField> swirlJump() const;


public:

    //- Runtime type information
    TypeName("vrixFanSwirl");


    // Constructors

        vrixFanSwirlFvPatchVectorField
        (
            const fvPatch&,
            const DimensionedField<vector, volMesh>&
        );

        vrixFanSwirlFvPatchVectorField
        (
            const fvPatch&,
            const DimensionedField<vector, volMesh>&,
            const dictionary&
        );

        vrixFanSwirlFvPatchVectorField
        (
            const vrixFanSwirlFvPatchVectorField&,
            const fvPatch&,
            const DimensionedField<vector, volMesh>&,
            const fvPatchFieldMapper&
        );

        vrixFanSwirlFvPatchVectorField
        (
            const vrixFanSwirlFvPatchVectorField&
        );

        virtual tmp<fvPatchField<vector>> clone() const
        {
            return tmp<fvPatchField<vector>>
            (
                new vrixFanSwirlFvPatchVectorField(*this)
            );
        }

        vrixFanSwirlFvPatchVectorField
        (
            const vrixFanSwirlFvPatchVectorField&,
            const DimensionedField<vector, volMesh>&
        );

        virtual tmp<fvPatchField<vector>> clone
        (
            const DimensionedField<vector, volMesh>& iF
        ) const
        {
            return tmp<fvPatchField<vector>>
            (
                new vrixFanSwirlFvPatchVectorField(*this, iF)
            );
        }


    // Member functions

        //- Sets the jump from the current flux
        virtual void updateCoeffs();

        virtual void write(Ostream&) const;
};

} // End namespace Foam

#endif
