#ifndef VLMRENDERERABSTRACTMETADATA_H
#define VLMRENDERERABSTRACTMETADATA_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmwkbtypes.h"

#include <QDomElement>
#include <QFlags>
#include <QIcon>
#include <QString>

class VlmFeatureRenderer;
class VlmReadWriteContext;
class VlmRendererWidget;
class VlmStyle;
class VlmVectorLayer;

/**
 * Stores metadata about one renderer type: its name, the name shown to users, an icon, the
 * layer geometries it is meant for, and the creation of renderers of the type from XML, from
 * SLD and as an editor widget.
 */
class VELM_CORE_EXPORT VlmRendererAbstractMetadata : public VlmDeletionNotice
{
  public:
    //! Layer geometry types a renderer type is compatible with.
    enum LayerType
    {
      PointLayer = 1,
      LineLayer = 2,
      PolygonLayer = 4,
      All = PointLayer | LineLayer | PolygonLayer,
    };
    Q_DECLARE_FLAGS( LayerTypes, LayerType )

    VlmRendererAbstractMetadata( const QString &name, const QString &visibleName, const QIcon &icon = QIcon() )
      : mName( name ), mVisibleName( visibleName ), mIcon( icon ) {}
    VlmRendererAbstractMetadata( const VlmRendererAbstractMetadata &other ) = default;
    virtual ~VlmRendererAbstractMetadata() = default;

    QString name() const { return mName; }
    QString visibleName() const { return mVisibleName; }
    QIcon icon() const { return mIcon; }
    void setIcon( const QIcon &icon ) { mIcon = icon; }

    //! The layer types renderers of this type can draw.
    virtual VlmRendererAbstractMetadata::LayerTypes compatibleLayerTypes() const { return All; }
    //! A new renderer read from the XML element; the caller owns it.
    virtual VlmFeatureRenderer *createRenderer( QDomElement &elem, const VlmReadWriteContext &context ) = 0;
    //! A new editor widget for the renderer type; null without a GUI.
    virtual VlmRendererWidget *createRendererWidget( VlmVectorLayer *layer, VlmStyle *style, VlmFeatureRenderer *oldRenderer )
    {
      Q_UNUSED( layer ) Q_UNUSED( style ) Q_UNUSED( oldRenderer )
      return nullptr;
    }
    //! A new renderer read from an SLD element; null when the type cannot read SLD.
    virtual VlmFeatureRenderer *createRendererFromSld( QDomElement &elem, VlmWkbTypes::GeometryType geomType )
    {
      Q_UNUSED( elem ) Q_UNUSED( geomType )
      return nullptr;
    }

  protected:
    QString mName;
    QString mVisibleName;
    QIcon mIcon;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmRendererAbstractMetadata::LayerTypes )

#endif // VLMRENDERERABSTRACTMETADATA_H
