/*
 * Declares the browser item that stands for one layer and holds the source string and provider key
 * needed to open it. The constructor sets these once, and subclasses adapt the item through the
 * virtual methods and the protected fields.
 */
#ifndef VLMLAYERITEM_H
#define VLMLAYERITEM_H

#include "vlmdataitem.h"
#include "vlmmaplayer.h"

#include <QStringList>

//! Item that represents a layer that can be opened with one of the providers.
class VELM_CORE_EXPORT VlmLayerItem : public VlmDataItem
{
    Q_OBJECT

  public:
    // Values run from 0 without gaps because layerTypeAsString() uses them as indexes into its
    // table; a new value needs an entry there at the same position.
    enum LayerType
    {
      NoType,
      Vector,
      Raster,
      Point,
      Line,
      Polygon,
      TableLayer,
      Database,
      Table,
      Plugin,
      Mesh,
    };
    Q_ENUM( LayerType )

    VlmLayerItem( VlmDataItem *parent, const QString &name, const QString &path, const QString &uri,
                  VlmLayerItem::LayerType layerType, const QString &providerKey );
    ~VlmLayerItem() override;

    bool equal( const VlmDataItem *other ) override;
    bool hasDragEnabled() const override { return true; }
    VlmMimeDataUtils::Uri mimeUri() const override;

    //! The item's kind of map layer.
    VlmMapLayer::LayerType mapLayerType() const;

    QString uri() const { return mUri; }
    QString providerKey() const { return mProviderKey; }
    QStringList supportedCrs() const { return mSupportedCRS; }
    QStringList supportedFormats() const { return mSupportFormats; }

    virtual QString comments() const { return QString(); }
    static QString layerTypeAsString( VlmLayerItem::LayerType layerType );
    static QString iconName( VlmLayerItem::LayerType layerType );
    // mimeUri() takes the record's name from here, so an override changes what is dragged but not
    // the item's text.
    virtual QString layerName() const { return name(); }

    static QIcon iconDefault();
    static QIcon iconPoint();
    static QIcon iconLine();
    static QIcon iconPolygon();
    static QIcon iconTable();
    static QIcon iconRaster();
    //! Returns icon for mesh layer type
    static QIcon iconMesh();

  protected:
    QString mProviderKey;
    QString mUri;
    LayerType mLayerType;
    // The constructor leaves both lists empty; whatever a subclass puts in them is copied into the
    // drag record by mimeUri().
    QStringList mSupportedCRS;
    QStringList mSupportFormats;
};

#endif // VLMLAYERITEM_H
