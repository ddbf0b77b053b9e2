#ifndef VLMABSTRACTVECTORLAYERLABELING_H
#define VLMABSTRACTVECTORLAYERLABELING_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmpallayersettings.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QMap>
#include <QStringList>

class VlmReadWriteContext;
class VlmVectorLayer;
class VlmVectorLayerLabelProvider;

/**
 * How the features of a vector layer are labeled: names its kind, clones itself, saves
 * itself, and hands out the label settings of each of its sub-providers.
 */
class VELM_CORE_EXPORT VlmAbstractVectorLayerLabeling : public VlmDeletionNotice
{
  public:
    VlmAbstractVectorLayerLabeling() = default;
    virtual ~VlmAbstractVectorLayerLabeling() = default;

    //! The unique type string of the implementation.
    virtual QString type() const = 0;
    //! A new copy of the labeling.
    virtual VlmAbstractVectorLayerLabeling *clone() const = 0;
    //! A new label provider for the layer (the caller owns it), or null.
    virtual VlmVectorLayerLabelProvider *provider( VlmVectorLayer *layer ) const
    {
      Q_UNUSED( layer )
      return nullptr;
    }
    //! The configuration as an XML element of \a doc.
    virtual QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) const = 0;
    //! The ids of the sub-providers.
    virtual QStringList subProviders() const { return QStringList() << QString(); }
    //! The settings of the sub-provider \a providerId.
    virtual VlmPalLayerSettings settings( const QString &providerId = QString() ) const = 0;
    //! Sets the settings of the sub-provider \a providerId; the labeling takes ownership.
    virtual void setSettings( VlmPalLayerSettings *settings, const QString &providerId = QString() ) = 0;
    //! Whether drawing the labels needs advanced effects such as composition modes.
    virtual bool requiresAdvancedEffects() const = 0;
    //! Writes the SE 1.1 text symbolizer of the labeling under \a parent.
    virtual void toSld( QDomNode &parent, const QMap<QString, QString> &props ) const
    {
      Q_UNUSED( props )
      if ( parent.isNull() || parent.ownerDocument().isNull() )
        return;
      QDomDocument doc = parent.ownerDocument();
      QDomComment comment = doc.createComment( QStringLiteral( "SE Export for %1 not implemented yet" ).arg( type() ) );
      parent.appendChild( comment );
    }

    //! A labeling of the implementation named by the element, or null.
    static VlmAbstractVectorLayerLabeling *create( const QDomElement &element, const VlmReadWriteContext &context );

    //! Writes the text symbolizer contents of \a settings under \a parent.
    virtual void writeTextSymbolizer( QDomNode &parent, VlmPalLayerSettings &settings, const QMap<QString, QString> &props ) const;

  private:
    VlmAbstractVectorLayerLabeling( const VlmAbstractVectorLayerLabeling & ) = delete;
    VlmAbstractVectorLayerLabeling &operator=( const VlmAbstractVectorLayerLabeling & ) = delete;
};

#endif // VLMABSTRACTVECTORLAYERLABELING_H
