#ifndef VLMLAYOUTOBJECT_H
#define VLMLAYOUTOBJECT_H

#include "velm_core.h"
#include "vlmexpressioncontextgenerator.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include "vlmlayout.h"

/**
 * The base of the objects of a print layout: it knows its layout and keeps custom
 * properties, among them the object's user variables.
 */
class VELM_CORE_EXPORT VlmLayoutObject : public QObject, public VlmExpressionContextGenerator
{
    Q_OBJECT

  public:
    //! An object of \a layout (which may be null); the layout does not own it.
    explicit VlmLayoutObject( VlmLayout *layout );

    //! The layout of the object, or null.
    VlmLayout *layout() { return mLayout; }

    void setCustomProperty( const QString &key, const QVariant &value ) { mCustomProperties.insert( key, value ); }
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const { return mCustomProperties.value( key, defaultValue ); }
    void removeCustomProperty( const QString &key ) { mCustomProperties.remove( key ); }

    //! The global, project and layout scopes.
    VlmExpressionContext createExpressionContext() const override;

  protected:
    QPointer<VlmLayout> mLayout;

  private:
    QVariantMap mCustomProperties;
};

#endif // VLMLAYOUTOBJECT_H
