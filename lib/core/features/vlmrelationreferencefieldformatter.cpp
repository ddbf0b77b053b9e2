/*
 * Shows a stored key as text taken from the feature it refers to. The relation named in the
 * configuration supplies the referenced layer and key field, a one-row request finds the feature,
 * and the display expression, if set, is evaluated on it. If the relation, the feature or the
 * evaluation fails, the stored value itself is returned as text. Sorting runs the same lookup, so
 * rows follow the displayed text rather than the key.
 */
#include "vlmrelationreferencefieldformatter.h"
#include "vlmfeaturereadcheck.h"
#include "vlmvectorlayer.h"
#include "vlmproject.h"
#include "vlmrelationmanager.h"
#include "vlmrelation.h"
#include "vlmapplication.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextutils.h"
#include "vlmfeatureiterator.h"

QString VlmRelationReferenceFieldFormatter::id() const
{
  return QStringLiteral( "RelationReference" );
}

QString VlmRelationReferenceFieldFormatter::representValue( VlmVectorLayer *, int, const QVariantMap &config,
    const QVariant &, const QVariant &value ) const
{
  if ( value.isNull() )
    return VlmApplication::nullRepresentation();
  VlmProject *project = VlmProject::instance();
  if ( !project || !project->relationManager() )
    return value.toString();
  const VlmRelation relation = project->relationManager()->relation( config.value( QStringLiteral( "Relation" ) ).toString() );
  VlmVectorLayer *referenced = relation.referencedLayer();
  const QList<int> referencedFields = relation.referencedFields();
  // The isEmpty() test also protects the first() calls below, which need a non-empty list.
  if ( !relation.isValid() || !referenced || referencedFields.isEmpty() )
    return value.toString();

  const VlmFields fields = referenced->fields();
  const QString filter = VlmExpression::createFieldEqualityExpression( fields.at( referencedFields.first() ).name(), value );
  VlmFeature feature;
  VlmFeatureIterator it = referenced->getFeatures( VlmFeatureRequest().setFilterExpression( filter ).setLimit( 1 ) );
  if ( !it.nextFeature( feature ) )
  {
    // nextFeature() returns false both when nothing matches and when reading breaks off, so the
    // iterator is handed on here before falling back to the key.
    VlmFeatureReadCheck::finish( it, referenced, QObject::tr( "Reading the referenced feature" ) );
    return value.toString();
  }

  // the configured display expression of the referenced layer, else the referenced key itself
  const QString display = config.value( QStringLiteral( "DisplayExpression" ) ).toString();
  if ( display.isEmpty() )
    return feature.attribute( referencedFields.first() ).toString();
  VlmExpressionContext context( VlmExpressionContextUtils::globalProjectLayerScopes( referenced ) );
  context.setFeature( feature );
  VlmExpression expression( display );
  const QVariant result = expression.evaluate( &context );
  // An expression that evaluates to null without an error gives an empty text, not the key.
  return expression.hasEvalError() ? value.toString() : result.toString();
}

QVariant VlmRelationReferenceFieldFormatter::sortValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
    const QVariant &cache, const QVariant &value ) const
{
  // The qualified name bypasses virtual dispatch: a subclass that overrides only representValue()
  // still sorts by this class's text.
  return VlmRelationReferenceFieldFormatter::representValue( layer, fieldIndex, config, cache, value );
}
