#ifndef VLMLAYOUTITEMATTRIBUTETABLE_H
#define VLMLAYOUTITEMATTRIBUTETABLE_H

#include "velm_core.h"
#include "vlmlayouttable.h"

#include <QPointer>

class VlmVectorLayer;
class VlmLayoutItemMap;

/**
 * A layout table subclass that displays attributes from a vector layer: the features of a
 * layer, the current atlas feature or the children of a relation, filtered, sorted by the
 * columns' sort ranks and limited to a number of features.
 */
class VELM_CORE_EXPORT VlmLayoutItemAttributeTable : public VlmLayoutTable
{
    Q_OBJECT

  public:
    //! Where the table's features come from.
    enum ContentSource
    {
      LayerAttributes = 0,
      AtlasFeature,
      RelationChildren,
    };

    VlmLayoutItemAttributeTable( VlmLayout *layout );

    //! A new attribute table for \a layout; the caller owns it.
    static VlmLayoutItemAttributeTable *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;
    QString displayName() const override;

    //! Sets the layer of LayerAttributes mode (not owned); the columns are reset to its fields.
    void setVectorLayer( VlmVectorLayer *layer );
    VlmVectorLayer *vectorLayer() const { return mVectorLayer.data(); }

    void setRelationId( const QString &id );
    QString relationId() const { return mRelationId; }

    //! Replaces the columns by one per field of the source layer.
    void resetColumns();

    void setMaximumNumberOfFeatures( int features );
    int maximumNumberOfFeatures() const { return mMaximumNumberOfFeatures; }

    void setUniqueRowsOnly( bool uniqueOnly );
    bool uniqueRowsOnly() const { return mShowUniqueRowsOnly; }

    //! Sets the map item whose visible extent limits the rows when only visible features are shown (not owned).
    void setMap( VlmLayoutItemMap *map );
    //! The map item limiting the rows, or null.
    VlmLayoutItemMap *map() const;

    void setDisplayOnlyVisibleFeatures( bool visibleOnly );
    bool displayOnlyVisibleFeatures() const { return mShowOnlyVisibleFeatures; }

    void setFilterToAtlasFeature( bool filterToAtlas );
    bool filterToAtlasFeature() const { return mFilterToAtlasIntersection; }

    bool filterFeatures() const { return mFilterFeatures; }
    void setFilterFeatures( bool filter );
    QString featureFilter() const { return mFeatureFilter; }
    void setFeatureFilter( const QString &expression );

    //! Sets the fields shown (an empty list shows every field).
    void setDisplayedFields( const QStringList &fields, bool refresh = true );

    ContentSource source() const { return mSource; }
    void setSource( ContentSource source );

    //! The layer the table reads given its source.
    VlmVectorLayer *sourceLayer() const;

    //! Sets the text that is replaced by a line break in cell values.
    void setWrapString( const QString &wrapString );
    QString wrapString() const { return mWrapString; }

    bool getTableContents( VlmLayoutTableContents &contents ) override;
    VlmExpressionContext createExpressionContext() const override;
    void finalizeRestoreFromXml() override;

  public slots:
    void refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property = VlmLayoutObject::AllProperties ) override;

  protected:
    QString cellText( const QVariant &value ) const override;
    bool writePropertiesToElement( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context ) override;

  private:
    void changeLayer( VlmVectorLayer *layer );

    ContentSource mSource = LayerAttributes;
    QPointer<VlmVectorLayer> mVectorLayer;
    QPointer<VlmVectorLayer> mCurrentSourceLayer;
    QString mRelationId;
    QString mVectorLayerId;
    QPointer<QObject> mMap;
    QString mMapUuid;
    int mMaximumNumberOfFeatures = 30;
    bool mShowUniqueRowsOnly = false;
    bool mShowOnlyVisibleFeatures = false;
    bool mFilterToAtlasIntersection = false;
    bool mFilterFeatures = false;
    QString mFeatureFilter;
    QString mWrapString;
};

#endif // VLMLAYOUTITEMATTRIBUTETABLE_H
