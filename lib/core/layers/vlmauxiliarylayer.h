#ifndef VLMAUXILIARYLAYER_H
#define VLMAUXILIARYLAYER_H

#include "velm_core.h"
#include "vlmpropertydefinition.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerjoininfo.h"
#include "vlmpallayersettings.h"
#include "vlmdiagramlayersettings.h"

/**
 * A vector layer without geometry on one table of an auxiliary database, joined to a target
 * layer on a primary key. It holds one field per data-defined property whose values are kept
 * beside the layer's data. The join is editable, inserts or updates joined features on edit
 * and deletes them with their target features.
 */
class VELM_CORE_EXPORT VlmAuxiliaryLayer : public VlmVectorLayer
{
    Q_OBJECT

  public:
    /**
     * The auxiliary layer on the table \a table of the database \a filename, joined to
     * \a vlayer on its field \a pkField.
     */
    VlmAuxiliaryLayer( const QString &pkField, const QString &filename, const QString &table, VlmVectorLayer *vlayer );

    //! A new auxiliary layer for \a layer on a copy of this layer's table (save this one first); the caller owns it.
    VlmAuxiliaryLayer *clone( VlmVectorLayer *layer ) const;
    using VlmVectorLayer::clone;

    //! A new spatial layer with the auxiliary data and the geometries of the target layer; nobody owns it yet.
    VlmVectorLayer *toSpatialLayer() const;

    //! Deletes all features and commits; the layer stays editable.
    bool clear();
    //! The join to use with the target layer.
    VlmVectorLayerJoinInfo joinInfo() const;
    //! Whether the property is stored in the layer already.
    bool exists( const VlmPropertyDefinition &definition ) const;
    //! Adds the field of a property; the target layer hides it from editing.
    bool addAuxiliaryField( const VlmPropertyDefinition &definition );
    //! The auxiliary fields: every field but the key.
    VlmFields auxiliaryFields() const;
    //! Commits the changes and starts editing again.
    bool save();
    //! Removes an attribute and commits; the layer stays editable.
    bool deleteAttribute( int attr ) override;
    //! Whether the field at \a index is hidden from editing tools (every property field).
    bool isHiddenProperty( int index ) const;
    //! The property key of the field at \a index (symbol layer properties); -1 when unknown.
    int propertyFromIndex( int index ) const;
    VlmPropertyDefinition propertyDefinitionFromIndex( int index ) const;
    //! The index of the field of a property; -1 when there is none.
    int indexOfPropertyDefinition( const VlmPropertyDefinition &definition ) const;

    //! The name of the field of a property; with \a joined including the join prefix.
    static QString nameFromProperty( const VlmPropertyDefinition &def, bool joined = false );
    static VlmField createAuxiliaryField( const VlmPropertyDefinition &definition );
    //! An auxiliary field made from a joined auxiliary field of a target layer.
    static VlmField createAuxiliaryField( const VlmField &field );
    static VlmPropertyDefinition propertyDefinitionFromField( const VlmField &field );

    /**
     * Creates, when needed, the auxiliary field of the labeling property \a property of \a vlayer
     * and binds the property of every label settings record of the layer's labeling to it. A
     * property that was already active falls back to its old definition where the field is empty.
     * Returns the index of the joined field in \a vlayer, or -1 (no layer, no labeling, no
     * auxiliary layer, unknown property).
     */
    static int createProperty( VlmPalLayerSettings::Property property, VlmVectorLayer *vlayer );
    //! The same for a diagram property, bound in the layer's diagram layer settings.
    static int createProperty( VlmDiagramLayerSettings::Property property, VlmVectorLayer *vlayer );

    //! The key column of auxiliary tables.
    static QString keyFieldName() { return QStringLiteral( "ASPK" ); }
    //! The prefix of joined auxiliary fields.
    static QString joinPrefix() { return QStringLiteral( "auxiliary_storage_" ); }

  private:
    VlmVectorLayerJoinInfo mJoinInfo;
    QString mFileName;
    QString mTable;
    QPointer<VlmVectorLayer> mLayer;
};

#endif // VLMAUXILIARYLAYER_H
