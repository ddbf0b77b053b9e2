/*
 * Opens one table of a storage file as a vector layer that is joined to a parent layer by key, so
 * that labels and diagrams can take per-feature values from stored columns. Column names tie it
 * together: nameFromProperty() packs the origin, name and comment of a property into a name, and
 * propertyDefinitionFromField() takes it apart again. createProperty() adds the column when it is
 * missing and then binds the property to the joined field. Adding or deleting a column is
 * committed at once, and a new edit session is opened after it.
 */
#include "vlmauxiliarylayer.h"
#include "vlmfeaturereadcheck.h"

#include "vlmauxiliarystorage.h"
#include "vlmdatasourceuri.h"
#include "vlmeditorwidgetsetup.h"
#include "vlmfeatureiterator.h"
#include "vlmmemoryprovider.h"
#include "vlmsymbollayer.h"
#include "vlmvectorlayerjoinbuffer.h"
#include "vlmabstractvectorlayerlabeling.h"
#include "vlmdiagramlayersettings.h"
#include "vlmpallayersettings.h"
#include "vlmproperty.h"
#include "vlmpropertycollection.h"

namespace
{
  const QString LABELING_ORIGIN = QStringLiteral( "labeling" );
  const QString DIAGRAM_ORIGIN = QStringLiteral( "diagram" );

  //! The definition of \a key in \a definitions, tagged with the origin of its settings; empty when unknown.
  VlmPropertyDefinition definitionOf( const VlmPropertiesDefinition &definitions, int key, const QString &origin )
  {
    if ( !definitions.contains( key ) )
      return VlmPropertyDefinition();
    VlmPropertyDefinition definition = definitions.value( key );
    definition.setOrigin( origin );
    return definition;
  }

  //! Binds \a key of \a collection to the joined field \a fieldName, keeping an active old definition as fallback.
  void bindToField( VlmPropertyCollection &collection, int key, const QString &fieldName )
  {
    const VlmProperty existing = collection.property( key );
    // An invalid or inactive property has nothing to keep as a fallback, and one already bound to
    // this very field would only fall back on itself.
    if ( existing.propertyType() == VlmProperty::InvalidProperty
         || ( existing.propertyType() == VlmProperty::FieldBasedProperty && existing.field() == fieldName )
         || !existing.isActive() )
    {
      collection.setProperty( key, VlmProperty::fromField( fieldName ) );
      return;
    }
    const QString fallback = existing.asExpression();
    const QString field = VlmExpression::quotedColumnRef( fieldName );
    // With F for the field reference and E for the old expression, the property becomes
    // coalesce(F,E): a stored value wins, and a feature without one still gets E.
    if ( fallback.isEmpty() || fallback == field )
      collection.setProperty( key, VlmProperty::fromField( fieldName ) );
    else
      collection.setProperty( key, VlmProperty::fromExpression( QStringLiteral( "coalesce(%1,%2)" ).arg( field, fallback ) ) );
  }

  int keyOfName( const VlmPropertiesDefinition &definitions, const QString &name )
  {
    // Column names are built in lower case, so a name read back from one matches its definition
    // only when case is ignored: positionx finds PositionX.
    for ( auto it = definitions.constBegin(); it != definitions.constEnd(); ++it )
      if ( it.value().name().compare( name, Qt::CaseInsensitive ) == 0 )
        return it.key();
    return -1;
  }

  //! The joined name of the auxiliary field of the property \a key of \a definitions in the
  //! layer's auxiliary layer, the field added when missing; empty when there is none.
  QString auxiliaryFieldFor( VlmVectorLayer *vlayer, const VlmPropertiesDefinition &definitions, int key, const QString &origin )
  {
    const VlmPropertyDefinition definition = definitionOf( definitions, key, origin );
    if ( definition.name().isEmpty() )
      return QString();
    VlmAuxiliaryLayer *aux = vlayer->auxiliaryLayer();
    if ( !aux->exists( definition ) )
      aux->addAuxiliaryField( definition );
    // Looks again instead of relying on the result of the add, so that a field that could not be
    // created is not bound to a property.
    if ( aux->indexOfPropertyDefinition( definition ) < 0 )
      return QString();
    return VlmAuxiliaryLayer::nameFromProperty( definition, true );
  }
}

// The file and table are combined into an OGR source: file p.db with table t gives
// p.db|layername=t and the layer name t_auxiliarystorage.
VlmAuxiliaryLayer::VlmAuxiliaryLayer( const QString &pkField, const QString &filename, const QString &table, VlmVectorLayer *vlayer )
  : VlmVectorLayer( QStringLiteral( "%1|layername=%2" ).arg( filename, table ), QStringLiteral( "%1_auxiliarystorage" ).arg( table ), QStringLiteral( "ogr" ) )
  , mFileName( filename )
  , mTable( table )
  , mLayer( vlayer )
{
  // This table is the joined side, matched by its key column; pkField names the matching field of
  // the parent layer. The join info refers to this object, so it is of use only while the layer
  // lives.
  mJoinInfo.setJoinLayer( this );
  mJoinInfo.setJoinFieldName( keyFieldName() );
  mJoinInfo.setTargetFieldName( pkField );
  mJoinInfo.setEditable( true );
  mJoinInfo.setUpsertOnEdit( true );
  mJoinInfo.setCascadedDelete( true );
  mJoinInfo.setJoinFieldNamesBlackList( QStringList() << QStringLiteral( "fid" ) );
  mJoinInfo.setPrefix( joinPrefix() );
}

VlmVectorLayerJoinInfo VlmAuxiliaryLayer::joinInfo() const
{
  return mJoinInfo;
}

// Duplicates the table first, then opens a layer on it that joins on the same target field name,
// so the new parent needs a field of that name. Nothing here keeps the copy, so the caller must.
VlmAuxiliaryLayer *VlmAuxiliaryLayer::clone( VlmVectorLayer *layer ) const
{
  if ( !layer )
    return nullptr;
  VlmDataSourceUri uri;
  uri.setDatabase( mFileName );
  uri.setDataSource( QString(), mTable, QString() );
  const QString newTable = VlmAuxiliaryStorage::tableName( layer );
  if ( newTable == mTable || !VlmAuxiliaryStorage::duplicateTable( uri, newTable ) )
    return nullptr;
  VlmAuxiliaryLayer *copy = new VlmAuxiliaryLayer( mJoinInfo.targetFieldName(), mFileName, newTable, layer );
  if ( !copy->isValid() )
  {
    delete copy;
    return nullptr;
  }
  return copy;
}

// Builds a memory layer with the auxiliary columns and takes each geometry from the parent feature
// with the same key. Rows without a matching parent feature are kept, with no geometry. The parent
// is queried once per row, so the time grows with the number of rows. Null comes back when either
// read breaks off; otherwise the caller receives the new layer.
VlmVectorLayer *VlmAuxiliaryLayer::toSpatialLayer() const
{
  VlmVectorLayer *target = mLayer.data();
  const VlmFields auxFields = auxiliaryFields();
  const VlmWkbTypes::Type type = target ? target->wkbType() : VlmWkbTypes::NoGeometry;
  const VlmCoordinateReferenceSystem crs = target ? target->crs() : VlmCoordinateReferenceSystem();
  VlmVectorLayer *layer = new VlmVectorLayer( VlmMemoryProvider::createMemoryUri( auxFields, type, crs ), QStringLiteral( "auxiliary_layer" ), QStringLiteral( "memory" ) );
  const VlmFields fields = this->fields();
  const int key = fields.lookupField( keyFieldName() );
  QList<VlmFeature> features;
  VlmFeatureIterator it = getFeatures();
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    VlmFeature spatial( layer->fields() );
    spatial.initAttributes( auxFields.count() );
    // Positions differ between the two layers because auxFields leaves out fid and the key: with
    // columns fid, key, a, b, the value of a moves from index 2 to 0. Hence the lookup by name.
    for ( int i = 0; i < auxFields.count(); ++i )
      spatial.setAttribute( i, f.attribute( fields.lookupField( auxFields.at( i ).name() ) ) );
    if ( target && key >= 0 )
    {
      VlmFeatureRequest request;
      request.setFilterExpression( VlmExpression::createFieldEqualityExpression( mJoinInfo.targetFieldName(), f.attribute( key ) ) );
      request.setLimit( 1 );
      VlmFeature targetFeature;
      VlmFeatureIterator targetIt = target->getFeatures( request );
      if ( targetIt.nextFeature( targetFeature ) )
        spatial.setGeometry( targetFeature.geometry() );
      else if ( targetIt.hasError() )
      {
        // a feature of the target layer that could not be read would be left without its geometry
        VlmFeatureReadCheck::finish( targetIt, target, QObject::tr( "Reading the geometries of the auxiliary features" ) );
        delete layer;
        return nullptr;
      }
    }
    features << spatial;
  }
  // The loop ends in the same way after the last feature and after an error, so this check is what
  // tells a full copy from a partial one.
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Copying the auxiliary features" ) ) )
  {
    delete layer;
    return nullptr;
  }
  layer->dataProvider()->addFeatures( features );
  return layer;
}

bool VlmAuxiliaryLayer::clear()
{
  if ( !isEditable() && !startEditing() )
    return false;
  VlmFeatureIds ids;
  VlmFeatureIterator it = getFeatures( VlmFeatureRequest().setFlags( VlmFeatureRequest::NoGeometry ).setNoAttributes() );
  VlmFeature f;
  while ( it.nextFeature( f ) )
    ids.insert( f.id() );
  // a clear of the features that could be read would leave the others
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Clearing the auxiliary layer" ) ) )
    return false;
  if ( !ids.isEmpty() )
    VlmVectorLayer::deleteFeatures( ids );
  // Runs even with no ids, so edits already pending in the session are committed too. The result
  // is kept aside because the session is reopened whatever the outcome.
  const bool ok = commitChanges();
  startEditing();
  return ok;
}

bool VlmAuxiliaryLayer::exists( const VlmPropertyDefinition &definition ) const
{
  return fields().lookupField( nameFromProperty( definition ) ) >= 0;
}

bool VlmAuxiliaryLayer::addAuxiliaryField( const VlmPropertyDefinition &definition )
{
  if ( definition.name().isEmpty() || exists( definition ) )
    return false;
  if ( !isEditable() && !startEditing() )
    return false;
  const VlmField field = createAuxiliaryField( definition );
  if ( !addAttribute( field ) || !save() )
    return false;
  if ( VlmVectorLayer *target = mLayer.data() )
  {
    // Has to come before the lookup below, which searches the parent's fields for the new joined
    // name.
    target->updateFields();
    // auxiliary fields are hidden from forms by default
    const int index = target->fields().lookupField( nameFromProperty( definition, true ) );
    if ( index >= 0 )
      target->setEditorWidgetSetup( index, VlmEditorWidgetSetup( QStringLiteral( "Hidden" ), QVariantMap() ) );
  }
  return true;
}

VlmFields VlmAuxiliaryLayer::auxiliaryFields() const
{
  VlmFields result;
  const VlmFields all = fields();
  for ( int i = 0; i < all.count(); ++i )
  {
    const QString name = all.at( i ).name();
    if ( name == keyFieldName() || name == QLatin1String( "fid" ) )
      continue;
    result.append( all.at( i ) );
  }
  return result;
}

// Commits and reopens the session, so that the layer stays editable between changes; outside a
// session there is nothing to commit and it only opens one.
bool VlmAuxiliaryLayer::save()
{
  if ( !isEditable() )
    return startEditing();
  if ( !commitChanges() )
    return false;
  return startEditing();
}

bool VlmAuxiliaryLayer::deleteAttribute( int attr )
{
  if ( !isEditable() && !startEditing() )
    return false;
  if ( !VlmVectorLayer::deleteAttribute( attr ) )
    return false;
  return save();
}

// Holds for each column other than the key and fid, whatever property it belongs to; an index out
// of range gives false.
bool VlmAuxiliaryLayer::isHiddenProperty( int index ) const
{
  const VlmFields all = fields();
  if ( index < 0 || index >= all.count() )
    return false;
  const QString name = all.at( index ).name();
  return name != keyFieldName() && name != QLatin1String( "fid" );
}

// Goes back from a column to a property key through the column name: the origin picks the set of
// definitions, and the name is searched there. Columns with another origin or none give -1.
int VlmAuxiliaryLayer::propertyFromIndex( int index ) const
{
  const VlmPropertyDefinition definition = propertyDefinitionFromIndex( index );
  if ( definition.name().isEmpty() )
    return -1;
  if ( definition.origin() == QLatin1String( "symbol" ) )
    return keyOfName( VlmSymbolLayer::propertyDefinitions(), definition.name() );
  if ( definition.origin() == LABELING_ORIGIN )
    return keyOfName( VlmPalLayerSettings::propertyDefinitions(), definition.name() );
  if ( definition.origin() == DIAGRAM_ORIGIN )
    return keyOfName( VlmDiagramLayerSettings::propertyDefinitions(), definition.name() );
  return -1;
}

int VlmAuxiliaryLayer::createProperty( VlmPalLayerSettings::Property property, VlmVectorLayer *vlayer )
{
  // Checked before the field is made, so a layer without labeling gets no unused column.
  if ( !vlayer || !vlayer->labeling() || !vlayer->auxiliaryLayer() )
    return -1;
  const QString fieldName = auxiliaryFieldFor( vlayer, VlmPalLayerSettings::propertyDefinitions(), property, LABELING_ORIGIN );
  if ( fieldName.isEmpty() )
    return -1;
  VlmAbstractVectorLayerLabeling *labeling = vlayer->labeling();
  const QStringList providers = labeling->subProviders();
  for ( const QString &providerId : providers )
  {
    VlmPalLayerSettings *settings = new VlmPalLayerSettings( labeling->settings( providerId ) );
    VlmPropertyCollection collection = settings->dataDefinedProperties();
    bindToField( collection, property, fieldName );
    settings->setDataDefinedProperties( collection );
    labeling->setSettings( settings, providerId );
  }
  // An index into the fields of vlayer, where the column is a joined field, not into those of the
  // auxiliary layer.
  return vlayer->fields().lookupField( fieldName );
}

int VlmAuxiliaryLayer::createProperty( VlmDiagramLayerSettings::Property property, VlmVectorLayer *vlayer )
{
  if ( !vlayer || !vlayer->diagramLayerSettings() || !vlayer->auxiliaryLayer() )
    return -1;
  const QString fieldName = auxiliaryFieldFor( vlayer, VlmDiagramLayerSettings::propertyDefinitions(), property, DIAGRAM_ORIGIN );
  if ( fieldName.isEmpty() )
    return -1;
  VlmDiagramLayerSettings settings( *vlayer->diagramLayerSettings() );
  VlmPropertyCollection collection = settings.dataDefinedProperties();
  bindToField( collection, property, fieldName );
  settings.setDataDefinedProperties( collection );
  vlayer->setDiagramLayerSettings( settings );
  return vlayer->fields().lookupField( fieldName );
}

VlmPropertyDefinition VlmAuxiliaryLayer::propertyDefinitionFromIndex( int index ) const
{
  const VlmFields all = fields();
  if ( index < 0 || index >= all.count() )
    return VlmPropertyDefinition();
  return propertyDefinitionFromField( all.at( index ) );
}

int VlmAuxiliaryLayer::indexOfPropertyDefinition( const VlmPropertyDefinition &definition ) const
{
  return fields().lookupField( nameFromProperty( definition ) );
}

// Origin labeling, name PositionX and no comment give labeling_positionx; a comment Left adds
// _left, and joined puts the join prefix in front. The prefix goes on last because
// propertyDefinitionFromField() strips it from the start of the name.
QString VlmAuxiliaryLayer::nameFromProperty( const VlmPropertyDefinition &def, bool joined )
{
  QString name = def.name().toLower();
  if ( !def.origin().isEmpty() )
    name = def.origin().toLower() + QLatin1Char( '_' ) + name;
  if ( !def.comment().isEmpty() )
    name += QLatin1Char( '_' ) + def.comment().toLower();
  if ( joined )
    name = joinPrefix() + name;
  return name;
}

VlmField VlmAuxiliaryLayer::createAuxiliaryField( const VlmPropertyDefinition &definition )
{
  // Text is the default, so a value of any kind that is not numeric is stored as a string.
  QVariant::Type type = QVariant::String;
  QString typeName = QStringLiteral( "String" );
  int length = 0;
  int precision = 0;
  if ( definition.dataType() == VlmPropertyDefinition::DataTypeNumeric )
  {
    type = QVariant::Double;
    typeName = QStringLiteral( "Real" );
    length = 0;
    precision = 0;
  }
  VlmField field( nameFromProperty( definition ), type, typeName, length, precision );
  return field;
}

VlmField VlmAuxiliaryLayer::createAuxiliaryField( const VlmField &field )
{
  // a joined auxiliary field: the name without the join prefix, the same type
  VlmField result = field;
  QString name = field.name();
  if ( name.startsWith( joinPrefix() ) )
    name = name.mid( joinPrefix().size() );
  result.setName( name );
  result.setAlias( QString() );
  return result;
}

VlmPropertyDefinition VlmAuxiliaryLayer::propertyDefinitionFromField( const VlmField &field )
{
  QString name = field.name();
  if ( name.startsWith( joinPrefix() ) )
    name = name.mid( joinPrefix().size() );
  if ( name == keyFieldName() || name == QLatin1String( "fid" ) )
    return VlmPropertyDefinition();
  // Splits at underscores: symbol_size_a_b gives origin symbol, name size and comment a_b. Origin
  // and name themselves must therefore contain no underscore, or the parts shift.
  const QStringList parts = name.split( QLatin1Char( '_' ) );
  VlmPropertyDefinition definition;
  if ( parts.size() >= 2 )
  {
    definition.setOrigin( parts.at( 0 ) );
    definition.setName( parts.at( 1 ) );
    if ( parts.size() > 2 )
      definition.setComment( parts.mid( 2 ).join( QLatin1Char( '_' ) ) );
  }
  else
    definition.setName( name );
  // A column only tells numeric from other types, so a definition of another data type comes back
  // as string.
  definition.setDataType( field.isNumeric() ? VlmPropertyDefinition::DataTypeNumeric : VlmPropertyDefinition::DataTypeString );
  return definition;
}
