#ifndef VLMDEFAULTVALUE_H
#define VLMDEFAULTVALUE_H

#include "velm_core.h"

#include <QString>

/**
 * How the default value of a field is computed: an expression, and whether the default
 * also applies when a feature is updated. A default-constructed value means no default.
 */
class VELM_CORE_EXPORT VlmDefaultValue
{
  public:
    explicit VlmDefaultValue( const QString &expression = QString(), bool applyOnUpdate = false )
      : mExpression( expression ), mApplyOnUpdate( applyOnUpdate ) {}

    QString expression() const { return mExpression; }
    void setExpression( const QString &expression ) { mExpression = expression; }
    bool applyOnUpdate() const { return mApplyOnUpdate; }
    void setApplyOnUpdate( bool applyOnUpdate ) { mApplyOnUpdate = applyOnUpdate; }
    //! True when an expression is set.
    bool isValid() const { return !mExpression.isEmpty(); }

    bool operator==( const VlmDefaultValue &other ) const
    {
      return mExpression == other.mExpression && mApplyOnUpdate == other.mApplyOnUpdate;
    }
    bool operator!=( const VlmDefaultValue &other ) const { return !( *this == other ); }

  private:
    QString mExpression;
    bool mApplyOnUpdate = false;
};

#endif // VLMDEFAULTVALUE_H
