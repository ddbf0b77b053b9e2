#ifndef VLMACTIONSCOPE_H
#define VLMACTIONSCOPE_H

#include "velm_core.h"
#include "vlmexpressioncontextscope.h"

#include <QString>

/**
 * A place of the user interface where actions are offered, with the expression variables it
 * adds for actions run there. Examples: "Canvas" (clicked_x, clicked_y), "Feature", "Field"
 * (field_index, field_name, field_value) and "Layer".
 */
class VELM_CORE_EXPORT VlmActionScope
{
  public:
    //! An invalid scope.
    explicit VlmActionScope();
    explicit VlmActionScope( const QString &id, const QString &title, const QString &description,
                             const VlmExpressionContextScope &expressionContextScope = VlmExpressionContextScope() );

    //! Scopes are equal when their ids, titles and descriptions are equal.
    bool operator==( const VlmActionScope &other ) const;

    VlmExpressionContextScope expressionContextScope() const;
    void setExpressionContextScope( const VlmExpressionContextScope &expressionContextScope );
    QString id() const;
    void setId( const QString &id );
    QString title() const;
    void setTitle( const QString &title );
    QString description() const;
    void setDescription( const QString &description );
    //! A scope is valid when it has an id.
    bool isValid() const;

  private:
    QString mId;
    QString mTitle;
    QString mDescription;
    VlmExpressionContextScope mExpressionContextScope;
};

VELM_CORE_EXPORT uint qHash( const VlmActionScope &key, uint seed = 0 );

#endif // VLMACTIONSCOPE_H
