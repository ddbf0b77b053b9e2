/*
 * Shows a stored key as the text that a related layer holds for it. createCache() finds the layer,
 * reads its key and value fields, applies the optional filter and sorts the pairs;
 * representValue() then looks keys up in a map made from them. The filter may refer to the feature
 * being edited, so static helpers scan its text for such references and decide whether it can be
 * applied. Passing a prepared cache to representValue() saves reading the related layer for each
 * value.
 */
#include "vlmvaluerelationfieldformatter.h"
#include "vlmfeaturereadcheck.h"
#include "vlmvectorlayer.h"
#include "vlmproject.h"
#include "vlmapplication.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextutils.h"
#include "vlmfeatureiterator.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

namespace
{
  // Tries the layer id first, then the name. An id that leads to a layer of another kind also
  // falls through to the name, where the first vector layer wins. Returns null when neither finds
  // one.
  VlmVectorLayer *resolveLayer( const QVariantMap &config )
  {
    VlmProject *project = VlmProject::instance();
    if ( !project )
      return nullptr;
    VlmVectorLayer *layer = qobject_cast<VlmVectorLayer *>( project->mapLayer( config.value( QStringLiteral( "Layer" ) ).toString() ) );
    if ( !layer )
    {
      const QString name = config.value( QStringLiteral( "LayerName" ) ).toString();
      if ( !name.isEmpty() )
      {
        for ( VlmMapLayer *l : project->mapLayersByName( name ) )
        {
          layer = qobject_cast<VlmVectorLayer *>( l );
          if ( layer )
            break;
        }
      }
    }
    return layer;
  }

  const QStringList &formVariableNames()
  {
    static const QStringList names { QStringLiteral( "current_geometry" ), QStringLiteral( "current_feature" ), QStringLiteral( "form_mode" ) };
    return names;
  }
}

QString VlmValueRelationFieldFormatter::id() const
{
  return QStringLiteral( "ValueRelation" );
}

QString VlmValueRelationFieldFormatter::representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
    const QVariant &cache, const QVariant &value ) const
{
  Q_UNUSED( layer )
  Q_UNUSED( fieldIndex )
  // the cache is a dict of key text to value text; without one the list is built here
  QVariantMap items = cache.type() == QVariant::Map ? cache.toMap() : QVariantMap();
  // The test is on the type, not the content, so an empty map counts as a valid cache and is not
  // rebuilt.
  if ( cache.type() != QVariant::Map )
  {
    for ( const ValueRelationItem &item : createCache( config ) )
      items.insert( item.key.toString(), item.value );
  }

  if ( config.value( QStringLiteral( "AllowMulti" ) ).toBool() )
  {
    if ( value.isNull() )
      return VlmApplication::nullRepresentation();
    QStringList shown;
    // Keys without an entry are left out here, whereas a single value without one is shown in
    // parentheses. With only 1 -> "A" known, "{1,2}" gives "A".
    for ( const QString &key : valueToStringList( value ) )
    {
      if ( items.contains( key ) )
        shown << items.value( key ).toString();
    }
    return shown.join( QLatin1String( ", " ) );
  }

  if ( value.isNull() )
    return VlmApplication::nullRepresentation();
  if ( items.contains( value.toString() ) )
    return items.value( value.toString() ).toString();
  return QStringLiteral( "(%1)" ).arg( value.toString() );
}

QVariant VlmValueRelationFieldFormatter::sortValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
    const QVariant &cache, const QVariant &value ) const
{
  // A NULL sorts as a null string instead of the configurable text that representValue() shows for
  // it.
  return value.isNull() ? QString() : VlmValueRelationFieldFormatter::representValue( layer, fieldIndex, config, cache, value );
}

QVariant VlmValueRelationFieldFormatter::createCache( VlmVectorLayer *, int, const QVariantMap &config ) const
{
  QVariantMap cache;
  // Items with the same key text overwrite each other, so the last one in the sorted list supplies
  // the value.
  for ( const ValueRelationItem &item : createCache( config ) )
    cache.insert( item.key.toString(), item.value );
  return cache;
}

// Returns an empty list when the layer or either field cannot be found, or when reading fails.
// With the default, empty form feature, a filter that needs form attributes or geometry is dropped
// and the rows are listed unfiltered.
VlmValueRelationFieldFormatter::ValueRelationCache VlmValueRelationFieldFormatter::createCache( const QVariantMap &config, const VlmFeature &formFeature )
{
  ValueRelationCache cache;
  VlmVectorLayer *layer = resolveLayer( config );
  if ( !layer )
    return cache;
  const VlmFields fields = layer->fields();
  const int keyIdx = fields.lookupField( config.value( QStringLiteral( "Key" ) ).toString() );
  const int valueIdx = fields.lookupField( config.value( QStringLiteral( "Value" ) ).toString() );
  if ( keyIdx < 0 || valueIdx < 0 )
    return cache;

  VlmFeatureRequest request;
  const QString filter = config.value( QStringLiteral( "FilterExpression" ) ).toString();
  VlmExpressionContext context( VlmExpressionContextUtils::globalProjectLayerScopes( layer ) );
  bool useFilter = !filter.isEmpty();
  if ( useFilter && expressionRequiresFormScope( filter ) )
  {
    // the filter reads the form's feature: usable only when that feature has what it needs
    if ( expressionIsUsable( filter, formFeature ) )
    {
      // the form functions (current_value) must be known to the parser
      VlmExpressionContextUtils::registerContextFunctions();
      context.appendScope( VlmExpressionContextUtils::formScope( formFeature ) );
    }
    else
      useFilter = false;
  }
  // the filter is evaluated here, in the context that holds the form's scope and functions
  VlmExpression filterExpression( filter );
  if ( useFilter )
    filterExpression.prepare( &context );

  VlmFeatureIterator it = layer->getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( useFilter )
    {
      // The row under test becomes the context's feature, while the edited feature stays reachable
      // through the form scope.
      context.setFeature( f );
      // An invalid QVariant converts to false, so a row for which the filter yields no value is
      // left out.
      if ( !filterExpression.evaluate( &context ).toBool() )
        continue;
    }
    cache.append( ValueRelationItem( f.attribute( keyIdx ), f.attribute( valueIdx ).toString() ) );
  }
  // the values of the features that could be read are not the relation's
  if ( !VlmFeatureReadCheck::finish( it, layer, QObject::tr( "Reading the related values" ) ) )
    return ValueRelationCache();

  if ( config.value( QStringLiteral( "OrderByValue" ) ).toBool() )
    std::stable_sort( cache.begin(), cache.end(), []( const ValueRelationItem & a, const ValueRelationItem & b )
  {
    return a.value.localeAwareCompare( b.value ) < 0;
  } );
  else
    std::stable_sort( cache.begin(), cache.end(), []( const ValueRelationItem & a, const ValueRelationItem & b )
  {
    // Keys are compared as text, so numeric keys do not follow their size. The sort is stable:
    // equal keys keep the order in which they were read.
    return a.key.toString().localeAwareCompare( b.key.toString() ) < 0;
  } );
  return cache;
}

// Accepts a real list, JSON array text, brace array text or a plain value, tried in that order.
// Text that starts with a bracket but is not a JSON array ends up as one plain value.
QStringList VlmValueRelationFieldFormatter::valueToStringList( const QVariant &value )
{
  QStringList result;
  if ( value.isNull() )
    return result;
  if ( value.type() == QVariant::List || value.type() == QVariant::StringList )
  {
    for ( const QVariant &v : value.toList() )
      result << v.toString();
    return result;
  }
  const QString text = value.toString().trimmed();
  if ( text.startsWith( '[' ) )
  {
    // JSON array text
    const QJsonDocument doc = QJsonDocument::fromJson( text.toUtf8() );
    if ( doc.isArray() )
    {
      for ( const QVariant &v : doc.toVariant().toList() )
        result << v.toString();
      return result;
    }
  }
  if ( text.startsWith( '{' ) && text.endsWith( '}' ) )
  {
    // array text "{a,b,"c d"}": elements separated by commas, double quotes protect commas
    const QString inner = text.mid( 1, text.length() - 2 );
    QString current;
    bool quoted = false;
    // Tells an element that is present but empty from no element at all: "{}" gives an empty list,
    // while "{""}" gives one empty string.
    bool any = false;
    for ( int i = 0; i < inner.length(); ++i )
    {
      const QChar c = inner.at( i );
      // A backslash makes the next character literal, so an escaped quote or comma neither toggles
      // quoting nor ends the element.
      if ( c == '\\' && i + 1 < inner.length() )
      {
        current += inner.at( ++i );
        any = true;
      }
      else if ( c == '"' )
      {
        quoted = !quoted;
        any = true;
      }
      else if ( c == ',' && !quoted )
      {
        result << current;
        current.clear();
        any = false;
      }
      else
      {
        current += c;
        any = true;
      }
    }
    // After a trailing comma there is still a last, empty element: "{a,}" gives "a" and "".
    if ( any || !result.isEmpty() )
      result << current;
    return result;
  }
  // The trimmed text only serves to detect a blank value; the original is returned with its
  // spaces.
  if ( !text.isEmpty() )
    result << value.toString();
  return result;
}

QSet<QString> VlmValueRelationFieldFormatter::expressionFormAttributes( const QString &expression )
{
  QSet<QString> attributes;
  static const QRegularExpression re( QStringLiteral( "current_value\\s*\\(\\s*'((?:[^'\\\\]|\\\\.|'')*)'\\s*\\)" ) );
  QRegularExpressionMatchIterator it = re.globalMatch( expression );
  while ( it.hasNext() )
  {
    QString name = it.next().captured( 1 );
    // A doubled quote stands for one quote inside the literal, so current_value('a''b') yields the
    // name a'b.
    name.replace( QLatin1String( "''" ), QLatin1String( "'" ) );
    attributes.insert( name );
  }
  return attributes;
}

QSet<QString> VlmValueRelationFieldFormatter::expressionFormVariables( const QString &expression )
{
  // read from the text: the form's functions are known only inside a form scope, so the
  // expression need not parse without one
  QSet<QString> variables;
  static const QRegularExpression re( QStringLiteral( "@([A-Za-z_][A-Za-z0-9_]*)|\\bvar\\s*\\(\\s*'([^']*)'\\s*\\)" ) );
  QRegularExpressionMatchIterator it = re.globalMatch( expression );
  while ( it.hasNext() )
  {
    const QRegularExpressionMatch m = it.next();
    // Group 1 is filled by the @name form and group 2 by var('name'); names outside
    // formVariableNames() are ignored.
    const QString name = m.captured( 1 ).isEmpty() ? m.captured( 2 ) : m.captured( 1 );
    if ( formVariableNames().contains( name ) )
      variables.insert( name );
  }
  return variables;
}

bool VlmValueRelationFieldFormatter::expressionRequiresFormScope( const QString &expression )
{
  return !expressionFormAttributes( expression ).isEmpty() || !expressionFormVariables( expression ).isEmpty();
}

bool VlmValueRelationFieldFormatter::expressionIsUsable( const QString &expression, const VlmFeature &feature )
{
  const VlmFields fields = feature.fields();
  for ( const QString &name : expressionFormAttributes( expression ) )
  {
    const int idx = fields.lookupField( name );
    // isValid() rejects an unset attribute but accepts a typed NULL, since such a QVariant is
    // valid though null.
    if ( idx < 0 || !feature.attribute( idx ).isValid() )
      return false;
  }
  const QSet<QString> variables = expressionFormVariables( expression );
  if ( variables.contains( QStringLiteral( "current_geometry" ) ) && !feature.hasGeometry() )
    return false;
  if ( variables.contains( QStringLiteral( "current_feature" ) ) && !feature.isValid() )
    return false;
  return true;
}
