#ifndef VLMLAYOUT_H
#define VLMLAYOUT_H

#include "velm_core.h"
#include "vlmexpressioncontextgenerator.h"

#include <QGraphicsScene>
#include <QPointer>
#include <QVariant>

#include "vlmproject.h"

/**
 * A print layout: a graphics scene holding the items of one printable document of a project.
 */
class VELM_CORE_EXPORT VlmLayout : public QGraphicsScene, public VlmExpressionContextGenerator
{
    Q_OBJECT

  public:
    //! An empty layout of \a project (which may be null).
    explicit VlmLayout( VlmProject *project );

    //! The project of the layout, or null.
    VlmProject *project() const { return mProject; }

    QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }

    void setCustomProperty( const QString &key, const QVariant &value ) { mCustomProperties.insert( key, value ); }
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const { return mCustomProperties.value( key, defaultValue ); }
    void removeCustomProperty( const QString &key ) { mCustomProperties.remove( key ); }

    //! The global, project and layout scopes.
    VlmExpressionContext createExpressionContext() const override;

  private:
    QPointer<VlmProject> mProject;
    QString mName;
    QVariantMap mCustomProperties;
};

#endif // VLMLAYOUT_H
