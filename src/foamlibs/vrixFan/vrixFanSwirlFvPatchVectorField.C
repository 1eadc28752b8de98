#include "vrixFanSwirlFvPatchVectorField.H"
#include "addToRunTimeSelectionTable.H"
#include "fvPatchFieldMapper.H"
#include "surfaceFields.H"
#include "volFields.H"
#include "unitConversion.H"
#include "Switch.H"

// * * * * * * * * * * * * * Private Member Functions  * * * * * * * * * * * //

void Foam::vrixFanSwirlFvPatchVectorField::checkEntries
(
    const dictionary& dict
) const
{
    if (!(mag(swirlAngle_) < 90))
    {
        FatalIOErrorInFunction(dict)
            << "swirlAngle " << swirlAngle_ << " on patch " << patch().name()
            << ": a fan turns the flow by less than 90 degrees either way"
            << exit(FatalIOError);
    }
    if (!(hubRadius_ >= 0) || !(tipRadius_ > hubRadius_))
    {
        FatalIOErrorInFunction(dict)
            << "hubRadius " << hubRadius_ << " and tipRadius " << tipRadius_
            << " on patch " << patch().name()
            << ": the hub radius must be at least 0 and below the tip radius"
            << exit(FatalIOError);
    }
}


Foam::tmp<Foam::vectorField>
Foam::vrixFanSwirlFvPatchVectorField::swirlJump() const
{
    tmp<vectorField> tjump(new vectorField(this->size(), Zero));

    // While the fields are being read there is no flux yet, and nothing to
    // turn. Every rank holds the same objects, so all of them return here or
    // all of them take part in the sum below.
    if (!this->db().foundObject<surfaceScalarField>("phi"))
    {
        return tjump;
    }

    // The fan's axis: the mean normal of the whole owner patch, over all
    // ranks (a rank may hold none of its faces).
    const vector area = gSum(patch().Sf());
    const scalar magArea = mag(area);
    if (magArea < VSMALL)
    {
        return tjump;
    }
    const vector axis = area/magArea;
    const vector blows = reverse_ ? -axis : axis;
    const scalar tanAngle = Foam::tan(degToRad(swirlAngle_));

    // The axial velocity of each face, positive from this (owner) side to
    // the other.
    const surfaceScalarField& phi =
        this->db().lookupObject<surfaceScalarField>("phi");
    scalarField ua(phi.boundaryField()[patch().index()]/patch().magSf());
    if (phi.dimensions() == dimMass/dimTime)
    {
        ua /= patch().lookupPatchField<volScalarField, scalar>("rho");
    }

    // Downstream value minus upstream value is the swirl tan(angle)*|ua|
    // about the direction the fan blows; the jump is the neighbour side's
    // value minus this side's, so a face whose flow comes back through the
    // fan (ua < 0) has its swirl on this side: the sign of ua gives both.
    vectorField& jump = tjump.ref();
    const vectorField& Cf = patch().Cf();
    forAll(Cf, facei)
    {
        const vector d = Cf[facei] - origin_;
        const vector radial = d - (d & axis)*axis;
        const scalar r = mag(radial);
        if (r >= hubRadius_ && r <= tipRadius_ && r > VSMALL)
        {
            jump[facei] = tanAngle*ua[facei]*(blows ^ (radial/r));
        }
    }

    return tjump;
}


// * * * * * * * * * * * * * * * * Constructors  * * * * * * * * * * * * * * //

Foam::vrixFanSwirlFvPatchVectorField::vrixFanSwirlFvPatchVectorField
(
    const fvPatch& p,
    const DimensionedField<vector, volMesh>& iF
)
:
    fixedJumpFvPatchField<vector>(p, iF),
    swirlAngle_(0),
    reverse_(false),
    origin_(Zero),
    hubRadius_(0),
    tipRadius_(0)
{}


Foam::vrixFanSwirlFvPatchVectorField::vrixFanSwirlFvPatchVectorField
(
    const fvPatch& p,
    const DimensionedField<vector, volMesh>& iF,
    const dictionary& dict
)
:
    fixedJumpFvPatchField<vector>(p, iF, dict),
    swirlAngle_(dict.get<scalar>("swirlAngle")),
    reverse_(dict.get<bool>("reverse")),
    origin_(dict.get<vector>("origin")),
    hubRadius_(dict.get<scalar>("hubRadius")),
    tipRadius_(dict.get<scalar>("tipRadius"))
{
    checkEntries(dict);
}


Foam::vrixFanSwirlFvPatchVectorField::vrixFanSwirlFvPatchVectorField
(
    const vrixFanSwirlFvPatchVectorField& ptf,
    const fvPatch& p,
    const DimensionedField<vector, volMesh>& iF,
    const fvPatchFieldMapper& mapper
)
:
    fixedJumpFvPatchField<vector>(ptf, p, iF, mapper),
    swirlAngle_(ptf.swirlAngle_),
    reverse_(ptf.reverse_),
    origin_(ptf.origin_),
    hubRadius_(ptf.hubRadius_),
    tipRadius_(ptf.tipRadius_)
{}


Foam::vrixFanSwirlFvPatchVectorField::vrixFanSwirlFvPatchVectorField
(
    const vrixFanSwirlFvPatchVectorField& ptf
)
:
    fixedJumpFvPatchField<vector>(ptf),
    swirlAngle_(ptf.swirlAngle_),
    reverse_(ptf.reverse_),
    origin_(ptf.origin_),
    hubRadius_(ptf.hubRadius_),
    tipRadius_(ptf.tipRadius_)
{}


Foam::vrixFanSwirlFvPatchVectorField::vrixFanSwirlFvPatchVectorField
(
    const vrixFanSwirlFvPatchVectorField& ptf,
    const DimensionedField<vector, volMesh>& iF
)
:
    fixedJumpFvPatchField<vector>(ptf, iF),
    swirlAngle_(ptf.swirlAngle_),
    reverse_(ptf.reverse_),
    origin_(ptf.origin_),
    hubRadius_(ptf.hubRadius_),
    tipRadius_(ptf.tipRadius_)
{}


// * * * * * * * * * * * * * * * Member Functions  * * * * * * * * * * * * * //

void Foam::vrixFanSwirlFvPatchVectorField::updateCoeffs()
{
    if (this->updated())
    {
        return;
    }

    // The neighbour half reads the owner's jump (fixedJumpFvPatchField).
    if (this->cyclicPatch().owner())
    {
        this->jump_ = swirlJump();
    }

    fixedJumpFvPatchField<vector>::updateCoeffs();
}


void Foam::vrixFanSwirlFvPatchVectorField::write(Ostream& os) const
{
    fixedJumpFvPatchField<vector>::write(os);
    os.writeEntry("swirlAngle", swirlAngle_);
    os.writeEntry("reverse", Switch(reverse_));
    os.writeEntry("origin", origin_);
    os.writeEntry("hubRadius", hubRadius_);
    os.writeEntry("tipRadius", tipRadius_);
}


// * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * * //

namespace Foam
{
    makePatchTypeField
    (
        fvPatchVectorField,
        vrixFanSwirlFvPatchVectorField
    );
}
