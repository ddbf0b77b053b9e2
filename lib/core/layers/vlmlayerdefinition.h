#ifndef VLMLAYERDEFINITION_H
#define VLMLAYERDEFINITION_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class VlmLayerTreeGroup;
class VlmLayerTreeNode;
class VlmMapLayer;
class VlmProject;
class VlmReadWriteContext;

/**
 * Layer definition files (".vyl"): layers (their sources, styles and settings) written as an
 * XML document that another project can load. The document's root element is
 * "velm-layer-definition" with a "maplayers" element of "maplayer" elements, the same
 * elements as in a project file. Layers are loaded in the order of their dependencies.
 */
class VELM_CORE_EXPORT VlmLayerDefinition
{
  public:
    /**
     * Orders the "maplayer" elements of a document so that every layer comes after the
     * layers it depends on ("layerDependencies"). A dependency on a layer that the document
     * does not hold is noted and otherwise ignored; a cycle stops the sorting (the layers of
     * the cycle are then left out).
     */
    class VELM_CORE_EXPORT DependencySorter
    {
      public:
        explicit DependencySorter( const QDomDocument &doc );
        explicit DependencySorter( const QString &fileName );

        QVector<QDomNode> sortedLayerNodes() const { return mSortedLayerNodes; }
        QStringList sortedLayerIds() const { return mSortedLayerIds; }
        bool hasCycle() const { return mHasCycle; }
        bool hasMissingDependency() const { return mHasMissingDependencies; }

      private:
        QVector<QDomNode> mSortedLayerNodes;
        QStringList mSortedLayerIds;
        bool mHasCycle = false;
        bool mHasMissingDependencies = false;
        void init( const QDomDocument &doc );
    };

    /**
     * Writes the layer tree nodes \a selectedTreeNodes, with their groups and the layers of their
     * layer nodes, to the layer definition file \a path. False with \a errorMessage set on failure.
     */
    static bool exportLayerDefinition( QString path, const QList<VlmLayerTreeNode *> &selectedTreeNodes, QString &errorMessage );
    //! As above, into the document \a doc, the sources written through the path resolver of \a context.
    static bool exportLayerDefinition( QDomDocument doc, const QList<VlmLayerTreeNode *> &selectedTreeNodes, QString &errorMessage, const VlmReadWriteContext &context );
    /**
     * Loads the layer definition file \a path: its layers go to \a project and its nodes under
     * \a rootGroup (the project's root when null). False with \a errorMessage set on failure.
     */
    static bool loadLayerDefinition( const QString &path, VlmProject *project, VlmLayerTreeGroup *rootGroup, QString &errorMessage );
    static bool loadLayerDefinition( QDomDocument doc, VlmProject *project, VlmLayerTreeGroup *rootGroup, QString &errorMessage, VlmReadWriteContext &context );

    //! A document of the layers \a layers, their sources written through the path resolver of \a context.
    static QDomDocument exportLayerDefinitionLayers( const QList<VlmMapLayer *> &layers, const VlmReadWriteContext &context );

    //! New layers from the layer elements of \a document, in dependency order; the caller owns them.
    static QList<VlmMapLayer *> loadLayerDefinitionLayers( QDomDocument &document, VlmReadWriteContext &context );
    //! New layers from the layer definition file \a vylfile (relative sources resolved against it).
    static QList<VlmMapLayer *> loadLayerDefinitionLayers( const QString &vylfile );

    /**
     * A new layer of the kind that the "maplayer" element \a element names ("vector", "raster",
     * "mesh", "plugin"), read from it. Null for an unknown kind; \a valid tells whether the layer
     * read and is valid. The caller owns the layer.
     */
    static VlmMapLayer *createLayerFromElement( const QDomElement &element, VlmReadWriteContext &context, bool &valid, bool readExtentFromXml = false );
};

#endif // VLMLAYERDEFINITION_H
