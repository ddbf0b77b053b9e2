#ifndef VLMFIELDCONSTRAINTS_H
#define VLMFIELDCONSTRAINTS_H

#include "velm_core.h"

#include <QFlags>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>

/**
 * The constraints on the values of a field: not null, unique, or an expression that must
 * hold; where each came from (the data provider or the layer) and whether breaking it
 * blocks an edit (hard) or only warns (soft).
 */
class VELM_CORE_EXPORT VlmFieldConstraints
{
    Q_GADGET

  public:
    //! The kinds of constraint; single bits, so that they combine into a set.
    enum Constraint
    {
      ConstraintNotNull = 1,
      ConstraintUnique = 1 << 1,
      ConstraintExpression = 1 << 2,
    };
    Q_ENUM( Constraint )
    Q_DECLARE_FLAGS( Constraints, Constraint )

    //! Where a constraint comes from.
    enum ConstraintOrigin
    {
      ConstraintOriginNotSet = 0,
      ConstraintOriginProvider,
      ConstraintOriginLayer,
    };
    Q_ENUM( ConstraintOrigin )

    //! How strongly a constraint is enforced.
    enum ConstraintStrength
    {
      ConstraintStrengthNotSet = 0,
      ConstraintStrengthHard,
      ConstraintStrengthSoft,
    };
    Q_ENUM( ConstraintStrength )

    VlmFieldConstraints() = default;

    //! The set of constraints present.
    Constraints constraints() const { return mConstraints; }

    //! Sets a constraint and records its origin; a new constraint is hard.
    void setConstraint( Constraint constraint, ConstraintOrigin origin = ConstraintOriginLayer );

    //! Clears the constraint from the set; its origin and strength stay recorded.
    void removeConstraint( Constraint constraint ) { mConstraints &= ~constraint; }

    //! The origin of a constraint, ConstraintOriginNotSet when it is not present.
    ConstraintOrigin constraintOrigin( Constraint constraint ) const;

    //! The strength of a constraint, ConstraintStrengthNotSet when it is not present.
    ConstraintStrength constraintStrength( Constraint constraint ) const;

    //! Sets the strength of a present constraint; constraints from a provider keep theirs.
    void setConstraintStrength( Constraint constraint, ConstraintStrength strength );

    //! The constraint expression, empty when none is set.
    QString constraintExpression() const;

    //! The descriptive name of the constraint expression.
    QString constraintDescription() const { return mExpressionDescription; }

    //! Sets the expression and its description; an empty expression clears the constraint.
    void setConstraintExpression( const QString &expression, const QString &description = QString() );

    bool operator==( const VlmFieldConstraints &other ) const;
    bool operator!=( const VlmFieldConstraints &other ) const { return !( *this == other ); }

  private:
    Constraints mConstraints;
    QHash<Constraint, ConstraintOrigin> mConstraintOrigins;
    QHash<Constraint, ConstraintStrength> mConstraintStrengths;
    QString mExpression;
    QString mExpressionDescription;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmFieldConstraints::Constraints )
Q_DECLARE_METATYPE( VlmFieldConstraints )

#endif // VLMFIELDCONSTRAINTS_H
