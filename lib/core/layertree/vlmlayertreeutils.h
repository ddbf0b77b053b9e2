#ifndef VLMLAYERTREEUTILS_H
#define VLMLAYERTREEUTILS_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QSet>
#include <QStringList>

class VlmLayerTreeGroup;
class VlmLayerTreeLayer;
class VlmLayerTreeNode;
class VlmMapLayer;
class VlmProject;

/**
 * Helpers of layer trees: the legend format of old project files, the text form of check
 * states, embedded groups, invisible and invalid layers, legend filter expressions.
 */
class VELM_CORE_EXPORT VlmLayerTreeUtils
{
  public:
    //! Builds the tree under \a root from the "legend" element of an old project file.
    static bool readOldLegend( VlmLayerTreeGroup *root, const QDomElement &legendElem );
    //! Reads the custom layer order (layer ids) of an old "legend" element into \a order.
    static bool readOldLegendLayerOrder( const QDomElement &legendElem, bool &hasCustomOrder, QStringList &order );
    //! The "legend" element of an old project file for the tree under \a root.
    static QDomElement writeOldLegend( QDomDocument &doc, VlmLayerTreeGroup *root, bool hasCustomOrder, const QList<VlmMapLayer *> &order );

    static QString checkStateToXml( Qt::CheckState state );
    static Qt::CheckState checkStateFromXml( const QString &txt );

    static bool layersEditable( const QList<VlmLayerTreeLayer *> &layerNodes );
    static bool layersModified( const QList<VlmLayerTreeLayer *> &layerNodes );

    //! Removes the layer nodes whose layers are missing or invalid.
    static void removeInvalidLayers( VlmLayerTreeGroup *group );
    //! Replaces the subtree of each embedded group by its list of visible layers.
    static void replaceChildrenOfEmbeddedGroups( VlmLayerTreeGroup *group );
    //! The ids of the layers below \a node that are not checked.
    static QStringList invisibleLayerList( VlmLayerTreeNode *node );
    //! Updates the project paths of the embedded groups under \a group for \a project.
    static void updateEmbeddedGroupsProjectPath( VlmLayerTreeGroup *group, const VlmProject *project );

    static void setLegendFilterByExpression( VlmLayerTreeLayer &layer, const QString &expr, bool enabled = true );
    static QString legendFilterByExpression( const VlmLayerTreeLayer &layer, bool *enabled = nullptr );
    static bool hasLegendFilterExpression( const VlmLayerTreeGroup &group );

    //! Inserts a node of \a layerToInsert right below the node of \a refLayer; null when there is none.
    static VlmLayerTreeLayer *insertLayerBelow( VlmLayerTreeGroup *group, const VlmMapLayer *refLayer, VlmMapLayer *layerToInsert );
    static QSet<VlmMapLayer *> collectMapLayersRecursive( const QList<VlmLayerTreeNode *> &nodes );
    //! How many layer nodes under \a tree refer to \a layer.
    static int countMapLayerInTree( VlmLayerTreeNode *tree, VlmMapLayer *layer );
};

#endif // VLMLAYERTREEUTILS_H
