/*
 * Links two vector layers by pairs of fields and turns a feature of one layer into a filter for
 * the matching features of the other. A relation stores layer ids, and the layers are looked up
 * through project() at each use, so results follow the layers that the project holds at that
 * moment. Both directions collect field names with values and pass them to filterFor(), which
 * builds the expression. Ids, layers and pairs come from createFromXml() or the setters, and
 * generateId() must run after the layers and the first pair are set.
 */
#include "vlmrelation.h"
#include "vlmfeaturereadcheck.h"
#include "vlmexpression.h"
#include "vlmproject.h"
#include "vlmprojecttranslator.h"
#include "vlmreadwritecontext.h"
#include "vlmvectorlayer.h"

#include <QDomElement>

// Holds the data of a relation; the QSharedData base supplies the reference count that lets copies
// share one block.
class VlmRelationPrivate : public QSharedData
{
  public:
    QString id;
    QString name;
    VlmRelation::RelationStrength strength = VlmRelation::Association;
    QString referencingLayerId;
    QString referencedLayerId;
    // In each pair the first name is the field of the referencing layer and the second the field
    // of the referenced layer. All the code below relies on this order.
    QList<VlmRelation::FieldPair> fieldPairs;
    // QPointer turns null by itself when the project is destroyed, so no dangling pointer is left.
    QPointer<VlmProject> project;
    // Tells a relation that was never given a project from one whose project has been destroyed;
    // the pointer is null in both cases.
    bool hasProject = false;
};

VlmRelation::VlmRelation()
  : d( new VlmRelationPrivate )
{
}

VlmRelation::VlmRelation( const VlmRelation &other ) = default;
VlmRelation &VlmRelation::operator=( const VlmRelation &other ) = default;
VlmRelation::~VlmRelation() = default;

VlmRelation VlmRelation::createFromXml( const QDomNode &node, VlmReadWriteContext &context )
{
  const QDomElement element = node.toElement();
  VlmRelation relation;
  // A node that is not an element converts to a null element with an empty tag name, so it is
  // refused here too. The caller then gets a default relation, which isValid() rejects for its
  // empty id.
  if ( element.tagName() != QLatin1String( "relation" ) )
  {
    context.pushMessage( QStringLiteral( "Cannot create relation: the element is not a relation element" ), Velm::Warning );
    return relation;
  }
  relation.d->id = element.attribute( QStringLiteral( "id" ) );
  QString name = element.attribute( QStringLiteral( "name" ) );
  if ( const VlmProjectTranslator *translator = context.projectTranslator() )
    name = translator->translate( QStringLiteral( "project:relations" ), name );
  relation.d->name = name;
  // Only the exact text "Composition" selects that strength; a missing or different value falls
  // back to Association.
  relation.d->strength = element.attribute( QStringLiteral( "strength" ) ) == QLatin1String( "Composition" ) ? Composition : Association;
  relation.d->referencingLayerId = element.attribute( QStringLiteral( "referencingLayer" ) );
  relation.d->referencedLayerId = element.attribute( QStringLiteral( "referencedLayer" ) );
  // Both calls search by tag name, so other child elements are skipped and the pairs keep their
  // document order.
  for ( QDomElement ref = element.firstChildElement( QStringLiteral( "fieldRef" ) ); !ref.isNull(); ref = ref.nextSiblingElement( QStringLiteral( "fieldRef" ) ) )
    relation.d->fieldPairs << FieldPair( ref.attribute( QStringLiteral( "referencingField" ) ), ref.attribute( QStringLiteral( "referencedField" ) ) );
  // No project is set here, so the layers are looked up in VlmProject::instance() until
  // setProject() is called.
  return relation;
}

void VlmRelation::writeXml( QDomNode &node, QDomDocument &doc ) const
{
  // Element and attribute names must match those read by createFromXml(). The project is not
  // written, as it is no part of the stored definition.
  QDomElement element = doc.createElement( QStringLiteral( "relation" ) );
  element.setAttribute( QStringLiteral( "id" ), d->id );
  element.setAttribute( QStringLiteral( "name" ), d->name );
  element.setAttribute( QStringLiteral( "referencingLayer" ), d->referencingLayerId );
  element.setAttribute( QStringLiteral( "referencedLayer" ), d->referencedLayerId );
  element.setAttribute( QStringLiteral( "strength" ), d->strength == Composition ? QStringLiteral( "Composition" ) : QStringLiteral( "Association" ) );
  for ( const FieldPair &pair : d->fieldPairs )
  {
    QDomElement ref = doc.createElement( QStringLiteral( "fieldRef" ) );
    ref.setAttribute( QStringLiteral( "referencingField" ), pair.first );
    ref.setAttribute( QStringLiteral( "referencedField" ), pair.second );
    element.appendChild( ref );
  }
  node.appendChild( element );
}

void VlmRelation::setId( const QString &id ) { d->id = id; }
void VlmRelation::setName( const QString &name ) { d->name = name; }
void VlmRelation::setStrength( VlmRelation::RelationStrength strength ) { d->strength = strength; }
void VlmRelation::setReferencingLayer( const QString &id ) { d->referencingLayerId = id; }
void VlmRelation::setReferencedLayer( const QString &id ) { d->referencedLayerId = id; }

void VlmRelation::addFieldPair( const QString &referencingField, const QString &referencedField )
{
  d->fieldPairs << FieldPair( referencingField, referencedField );
}

// Builds one condition per value and joins them with AND, so a feature must match on every pair.
// With fk = 5 and a null code, the result is an equality condition on fk AND a test that code IS
// NULL. An empty list gives an empty string.
QString VlmRelation::filterFor( const VlmFields &fields, const QList<QPair<QString, QVariant>> &values ) const
{
  QStringList conditions;
  for ( const auto &value : values )
  {
    const int index = fields.lookupField( value.first );
    QVariant v = value.second;
    // Converts the value to the type of the field it is compared with, for instance the text "5"
    // to the number 5 for an integer field. When the field is not found, as with the empty field
    // list used for a missing layer, the value stays as it is.
    if ( index >= 0 && !v.isNull() )
      v.convert( fields.at( index ).type() );
    // Null needs its own form because a comparison by equality does not match null values.
    if ( v.isNull() )
      conditions << QStringLiteral( "%1 IS NULL" ).arg( VlmExpression::quotedColumnRef( value.first ) );
    else
      conditions << VlmExpression::createFieldEqualityExpression( value.first, v );
  }
  return conditions.join( QLatin1String( " AND " ) );
}

VlmFeatureIterator VlmRelation::getRelatedFeatures( const VlmFeature &feature ) const
{
  VlmVectorLayer *layer = referencingLayer();
  return layer ? layer->getFeatures( getRelatedFeaturesRequest( feature ) ) : VlmFeatureIterator();
}

VlmFeatureRequest VlmRelation::getRelatedFeaturesRequest( const VlmFeature &feature ) const
{
  VlmFeatureRequest request;
  request.setFilterExpression( getRelatedFeaturesFilter( feature ) );
  return request;
}

// Takes a feature of the referenced layer and builds a filter for the referencing layer. With the
// pair (town_id, id) and a feature whose id is 7, the condition asks for town_id equal to 7.
QString VlmRelation::getRelatedFeaturesFilter( const VlmFeature &feature ) const
{
  QList<QPair<QString, QVariant>> values;
  for ( const FieldPair &pair : d->fieldPairs )
    values << qMakePair( pair.first, feature.attribute( pair.second ) );
  VlmVectorLayer *layer = referencingLayer();
  return filterFor( layer ? layer->fields() : VlmFields(), values );
}

VlmFeatureRequest VlmRelation::getReferencedFeatureRequest( const VlmAttributes &attributes ) const
{
  VlmVectorLayer *referencing = referencingLayer();
  VlmVectorLayer *referenced = referencedLayer();
  QList<QPair<QString, QVariant>> values;
  for ( const FieldPair &pair : d->fieldPairs )
  {
    // The attributes carry no field names, so they must be in the field order of the referencing
    // layer. A missing layer, an unknown field or a list that is too short gives a null value,
    // which filterFor() turns into an IS NULL condition.
    const int index = referencing ? referencing->fields().lookupField( pair.first ) : -1;
    values << qMakePair( pair.second, index >= 0 && index < attributes.size() ? attributes.at( index ) : QVariant() );
  }
  VlmFeatureRequest request;
  request.setFilterExpression( filterFor( referenced ? referenced->fields() : VlmFields(), values ) );
  return request;
}

VlmFeatureRequest VlmRelation::getReferencedFeatureRequest( const VlmFeature &feature ) const
{
  QList<QPair<QString, QVariant>> values;
  for ( const FieldPair &pair : d->fieldPairs )
    values << qMakePair( pair.second, feature.attribute( pair.first ) );
  VlmVectorLayer *referenced = referencedLayer();
  VlmFeatureRequest request;
  request.setFilterExpression( filterFor( referenced ? referenced->fields() : VlmFields(), values ) );
  return request;
}

VlmFeature VlmRelation::getReferencedFeature( const VlmFeature &feature ) const
{
  VlmFeature result;
  if ( VlmVectorLayer *layer = referencedLayer() )
  {
    VlmFeatureRequest request = getReferencedFeatureRequest( feature );
    // One feature is all that is returned, so the layer need not look for more. If several match,
    // the first one delivered is used.
    request.setLimit( 1 );
    // the iterator may leave the last feature it looked at in its argument when none matches
    VlmFeature candidate;
    if ( VlmFeatureReadCheck::fetchOne( layer->getFeatures( request ), candidate, layer, QObject::tr( "Reading the referenced feature" ) ) )
      result = candidate;
  }
  return result;
}

QString VlmRelation::name() const { return d->name; }
VlmRelation::RelationStrength VlmRelation::strength() const { return d->strength; }
QString VlmRelation::id() const { return d->id; }

void VlmRelation::generateId()
{
  // value() gives a pair of empty names when there are no pairs, where at() would be out of range.
  // Layers "roads" and "towns" with the pair (town_id, id) give "roads_town_id_towns_id". Only the
  // first pair counts, so relations that differ just in later pairs get the same id.
  const FieldPair first = d->fieldPairs.value( 0 );
  d->id = QStringLiteral( "%1_%2_%3_%4" ).arg( d->referencingLayerId, first.first, d->referencedLayerId, first.second );
}

QString VlmRelation::referencingLayerId() const { return d->referencingLayerId; }
QString VlmRelation::referencedLayerId() const { return d->referencedLayerId; }

VlmVectorLayer *VlmRelation::referencingLayer() const
{
  VlmProject *p = project();
  // The cast also gives null when the id belongs to a layer that is not a vector layer, so callers
  // have a single case to check.
  return p ? qobject_cast<VlmVectorLayer *>( p->mapLayer( d->referencingLayerId ) ) : nullptr;
}

VlmVectorLayer *VlmRelation::referencedLayer() const
{
  VlmProject *p = project();
  return p ? qobject_cast<VlmVectorLayer *>( p->mapLayer( d->referencedLayerId ) ) : nullptr;
}

QList<VlmRelation::FieldPair> VlmRelation::fieldPairs() const { return d->fieldPairs; }

QList<int> VlmRelation::referencedFields() const
{
  QList<int> indexes;
  if ( VlmVectorLayer *layer = referencedLayer() )
    for ( const FieldPair &pair : d->fieldPairs )
      indexes << layer->fields().lookupField( pair.second );
  return indexes;
}

QList<int> VlmRelation::referencingFields() const
{
  QList<int> indexes;
  if ( VlmVectorLayer *layer = referencingLayer() )
    for ( const FieldPair &pair : d->fieldPairs )
      indexes << layer->fields().lookupField( pair.first );
  return indexes;
}

// Worked out anew at each call, so a relation can become valid or invalid as layers and their
// fields change. It needs an id, at least one pair, both layers, and every paired field present in
// its layer.
bool VlmRelation::isValid() const
{
  if ( d->id.isEmpty() || d->fieldPairs.isEmpty() )
    return false;
  VlmVectorLayer *referencing = referencingLayer();
  VlmVectorLayer *referenced = referencedLayer();
  if ( !referencing || !referenced )
    return false;
  for ( const FieldPair &pair : d->fieldPairs )
  {
    if ( referencing->fields().lookupField( pair.first ) < 0 || referenced->fields().lookupField( pair.second ) < 0 )
      return false;
  }
  return true;
}

bool VlmRelation::hasEqualDefinition( const VlmRelation &other ) const
{
  // Id, name and project are left out of the comparison. The order of the pairs counts, as the
  // lists are compared item by item.
  return d->referencingLayerId == other.d->referencingLayerId && d->referencedLayerId == other.d->referencedLayerId
         && d->fieldPairs == other.d->fieldPairs && d->strength == other.d->strength;
}

QString VlmRelation::resolveReferencedField( const QString &referencingField ) const
{
  // Names are compared exactly, including case, and the first matching pair wins if a field occurs
  // in several.
  for ( const FieldPair &pair : d->fieldPairs )
    if ( pair.first == referencingField )
      return pair.second;
  return QString();
}

QString VlmRelation::resolveReferencingField( const QString &referencedField ) const
{
  for ( const FieldPair &pair : d->fieldPairs )
    if ( pair.second == referencedField )
      return pair.first;
  return QString();
}

VlmProject *VlmRelation::project() const
{
  // Once a project has been set and then destroyed, this returns null and does not fall back to
  // the global instance, so the relation cannot pick up layers of another project.
  return d->hasProject ? d->project.data() : VlmProject::instance();
}

void VlmRelation::setProject( VlmProject *project )
{
  d->project = project;
  // Passing null clears the flag and returns the relation to the global instance.
  d->hasProject = project != nullptr;
}
