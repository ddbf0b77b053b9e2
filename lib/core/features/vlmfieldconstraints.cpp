/*
 * Keeps the constraints present as a bit set, with their origins and strengths in two hashes keyed
 * by the single bit. The bit decides presence: the getters for origin, strength and expression
 * test it first, because hash entries and the expression text can outlive a removed constraint.
 * Adding a constraint fills in a hard strength only where none is recorded.
 */
#include "vlmfieldconstraints.h"

void VlmFieldConstraints::setConstraint( Constraint constraint, ConstraintOrigin origin )
{
  if ( origin == ConstraintOriginNotSet )
  {
    // nothing records where it came from: the constraint is not present
    mConstraints &= ~constraint;
    // Unlike removeConstraint(), this forgets the details too, so the constraint starts hard again
    // if it is set later.
    mConstraintOrigins.remove( constraint );
    mConstraintStrengths.remove( constraint );
    return;
  }
  mConstraints |= constraint;
  mConstraintOrigins.insert( constraint, origin );
  // A recorded strength survives: a soft constraint that is set again, or removed with
  // removeConstraint() and then set, stays soft.
  if ( !mConstraintStrengths.contains( constraint ) )
    mConstraintStrengths.insert( constraint, ConstraintStrengthHard );
}

VlmFieldConstraints::ConstraintOrigin VlmFieldConstraints::constraintOrigin( Constraint constraint ) const
{
  if ( !( mConstraints & constraint ) )
    return ConstraintOriginNotSet;
  return mConstraintOrigins.value( constraint, ConstraintOriginNotSet );
}

VlmFieldConstraints::ConstraintStrength VlmFieldConstraints::constraintStrength( Constraint constraint ) const
{
  if ( !( mConstraints & constraint ) )
    return ConstraintStrengthNotSet;
  return mConstraintStrengths.value( constraint, ConstraintStrengthHard );
}

void VlmFieldConstraints::setConstraintStrength( Constraint constraint, ConstraintStrength strength )
{
  if ( !( mConstraints & constraint ) )
    return;
  if ( mConstraintOrigins.value( constraint ) == ConstraintOriginProvider )
    return;
  // A present constraint must have a strength, so "not set" is stored as hard.
  mConstraintStrengths.insert( constraint, strength == ConstraintStrengthNotSet ? ConstraintStrengthHard : strength );
}

QString VlmFieldConstraints::constraintExpression() const
{
  return ( mConstraints & ConstraintExpression ) ? mExpression : QString();
}

void VlmFieldConstraints::setConstraintExpression( const QString &expression, const QString &description )
{
  if ( expression.isEmpty() )
    mConstraints &= ~ConstraintExpression;
  else
  {
    mConstraints |= ConstraintExpression;
    // An expression set here belongs to the layer, whatever origin was recorded before, which also
    // lets its strength be changed.
    mConstraintOrigins.insert( ConstraintExpression, ConstraintOriginLayer );
    if ( !mConstraintStrengths.contains( ConstraintExpression ) )
      mConstraintStrengths.insert( ConstraintExpression, ConstraintStrengthHard );
  }
  mExpression = expression;
  mExpressionDescription = description;
}

bool VlmFieldConstraints::operator==( const VlmFieldConstraints &other ) const
{
  // Entries left behind by removed constraints count as well, so equal sets of present constraints
  // alone do not make two objects equal.
  return mConstraints == other.mConstraints && mConstraintOrigins == other.mConstraintOrigins
         && mConstraintStrengths == other.mConstraintStrengths && mExpression == other.mExpression
         && mExpressionDescription == other.mExpressionDescription;
}
