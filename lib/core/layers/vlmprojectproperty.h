#ifndef VLMPROJECTPROPERTY_H
#define VLMPROJECTPROPERTY_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QString>
#include <QVariant>

/**
 * A node of a project's property tree: a key node (VlmProjectPropertyKey), which holds named
 * child nodes, or a value node (VlmProjectPropertyValue), a leaf that holds one value.
 */
class VELM_CORE_EXPORT VlmProjectProperty
{
  public:
    VlmProjectProperty() = default;
    VlmProjectProperty( const VlmProjectProperty & ) = default;
    VlmProjectProperty &operator=( const VlmProjectProperty & ) = default;
    virtual ~VlmProjectProperty();

    //! Prints the node and its descendants to the debug output, indented by \a tabs levels.
    virtual void dump( int tabs = 0 ) const = 0;

    //! Whether the node is a key node.
    virtual bool isKey() const = 0;

    //! Whether the node is a value node.
    virtual bool isValue() const = 0;

    //! Whether the node is a leaf: a value node, or a key that holds only its own value.
    virtual bool isLeaf() const = 0;

    //! Restores the node's hierarchy from \a keyNode.
    virtual bool readXml( const QDomNode &keyNode ) = 0;

    /**
     * Writes the node's hierarchy under \a element, with \a nodeName as the tag name, for
     * saving the properties to the project file.
     */
    virtual bool writeXml( const QString &nodeName, QDomElement &element, QDomDocument &document ) = 0;

    //! The node's value: a key's is the value node stored under the key's own name.
    virtual QVariant value() const = 0;

    /**
     * Sets a function that is told about every node before it is destroyed (a binding uses it
     * to forget its wrappers of nodes that a parent deletes). Null removes it.
     */
    static void setDestructionObserver( void ( *observer )( VlmProjectProperty * ) );

  protected:
    //! The indentation of dump() for \a tabs levels (bounded).
    static QString indentation( int tabs );

    //! Whether \a name can be the tag name of an element in the project file.
    static bool isValidNodeName( const QString &name );
};

#endif // VLMPROJECTPROPERTY_H
