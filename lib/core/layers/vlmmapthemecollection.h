#ifndef VLMMAPTHEMECOLLECTION_H
#define VLMMAPTHEMECOLLECTION_H

#include "velm_core.h"

#include <QDomDocument>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class VlmLayerTreeGroup;
class VlmLayerTreeLayer;
class VlmLayerTreeModel;
class VlmLayerTreeNode;
class VlmMapLayer;
class VlmProject;

/**
 * The map themes of a project: named snapshots of which layers are visible, with the style each
 * visible layer uses, and of which groups of the layer tree are expanded.
 */
class VELM_CORE_EXPORT VlmMapThemeCollection : public QObject
{
    Q_OBJECT

  public:
    //! One visible layer of a theme.
    class VELM_CORE_EXPORT MapThemeLayerRecord
    {
      public:
        MapThemeLayerRecord( VlmMapLayer *l = nullptr ) : mLayer( l ) {}

        bool operator==( const VlmMapThemeCollection::MapThemeLayerRecord &other ) const
        {
          return mLayer.data() == other.mLayer.data()
                 && usingCurrentStyle == other.usingCurrentStyle && currentStyle == other.currentStyle
                 && usingLegendItems == other.usingLegendItems && checkedLegendItems == other.checkedLegendItems
                 && expandedLegendItems == other.expandedLegendItems && expandedLayerNode == other.expandedLayerNode;
        }
        bool operator!=( const VlmMapThemeCollection::MapThemeLayerRecord &other ) const { return !( *this == other ); }

        //! The layer of the record; null when none was set or the layer is gone.
        VlmMapLayer *layer() const { return mLayer.data(); }
        void setLayer( VlmMapLayer *layer );

        bool usingCurrentStyle = false;
        QString currentStyle;
        bool usingLegendItems = false;
        QSet<QString> checkedLegendItems;
        QSet<QString> expandedLegendItems;
        bool expandedLayerNode = false;

      private:
        QPointer<VlmMapLayer> mLayer;
    };

    //! One theme: the records of its visible layers and the expanded groups.
    class VELM_CORE_EXPORT MapThemeRecord
    {
      public:
        bool operator==( const VlmMapThemeCollection::MapThemeRecord &other ) const
        {
          return validLayerRecords() == other.validLayerRecords()
                 && mHasExpandedStateInfo == other.mHasExpandedStateInfo && mExpandedGroupNodes == other.mExpandedGroupNodes;
        }
        bool operator!=( const VlmMapThemeCollection::MapThemeRecord &other ) const { return !( *this == other ); }

        QList<VlmMapThemeCollection::MapThemeLayerRecord> layerRecords() const { return mLayerRecords; }
        void setLayerRecords( const QList<VlmMapThemeCollection::MapThemeLayerRecord> &records ) { mLayerRecords = records; }
        //! Removes the record of \a layer, if there is one.
        void removeLayerRecord( VlmMapLayer *layer );
        void addLayerRecord( const VlmMapThemeCollection::MapThemeLayerRecord &record );
        //! The records whose layer still exists, by layer.
        QHash<VlmMapLayer *, VlmMapThemeCollection::MapThemeLayerRecord> validLayerRecords() const;

        bool hasExpandedStateInfo() const { return mHasExpandedStateInfo; }
        void setHasExpandedStateInfo( bool hasInfo ) { mHasExpandedStateInfo = hasInfo; }
        //! The identifiers ("parent/child") of the expanded groups.
        QSet<QString> expandedGroupNodes() const { return mExpandedGroupNodes; }
        void setExpandedGroupNodes( const QSet<QString> &expandedGroupNodes ) { mExpandedGroupNodes = expandedGroupNodes; }

      private:
        QList<MapThemeLayerRecord> mLayerRecords;
        bool mHasExpandedStateInfo = false;
        QSet<QString> mExpandedGroupNodes;
    };

    explicit VlmMapThemeCollection( VlmProject *project = nullptr );
    ~VlmMapThemeCollection() override;

    bool hasMapTheme( const QString &name ) const { return mMapThemes.contains( name ); }
    //! Adds the theme \a name (replacing one of that name); emits mapThemesChanged().
    void insert( const QString &name, const VlmMapThemeCollection::MapThemeRecord &state );
    //! Replaces the theme \a name when there is one; emits mapThemeChanged() and mapThemesChanged().
    void update( const QString &name, const VlmMapThemeCollection::MapThemeRecord &state );
    void removeMapTheme( const QString &name );
    void clear();
    QStringList mapThemes() const { return mMapThemes.keys(); }
    VlmMapThemeCollection::MapThemeRecord mapThemeState( const QString &name ) const { return mMapThemes.value( name ); }
    QStringList mapThemeVisibleLayerIds( const QString &name ) const;
    QList<VlmMapLayer *> mapThemeVisibleLayers( const QString &name ) const;
    //! The style of each visible layer of the theme, as XML by layer ID, for map settings.
    QMap<QString, QString> mapThemeStyleOverrides( const QString &name );

    //! A theme from the visibility, styles and expanded state of the tree below \a root.
    static VlmMapThemeCollection::MapThemeRecord createThemeFromCurrentState( VlmLayerTreeGroup *root, VlmLayerTreeModel *model );
    //! Checks the layers of the theme \a name below \a root, unchecks the others and sets their styles.
    void applyTheme( const QString &name, VlmLayerTreeGroup *root, VlmLayerTreeModel *model );

    VlmProject *project() { return mProject; }
    void setProject( VlmProject *project );
    //! The layers of the project in the order of its layer tree.
    QList<VlmMapLayer *> masterLayerOrder() const;
    //! The layers of the project that its layer tree shows, in layer order.
    QList<VlmMapLayer *> masterVisibleLayers() const;

    void readXml( const QDomDocument &doc );
    void writeXml( QDomDocument &doc );

  signals:
    void projectChanged();
    void mapThemeChanged( const QString &theme );
    void mapThemesChanged();

  private:
    void registryLayersRemoved( const QStringList &layerIds );

    QMap<QString, MapThemeRecord> mMapThemes;
    QPointer<VlmProject> mProject;
    // the elements of each theme (by name) that name layers the project could not load, as
    // they were read; they are written back while the project keeps those layers unloaded
    QDomDocument mUnloadedDocument;
    QMap<QString, QList<QDomElement>> mUnloadedLayerElements;
};

#endif // VLMMAPTHEMECOLLECTION_H
