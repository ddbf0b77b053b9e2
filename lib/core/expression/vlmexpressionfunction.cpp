#include "vlmexpressionfunction.h"

#include "vlmexpression.h"
#include "vlmexpressionnodeimpl.h"
#include "vlmexpressionvalue_p.h"

VlmExpressionFunction::VlmExpressionFunction( const QString &fnname, int params, const QString &group, const QString &helpText,
    bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname )
  , mParams( params )
  , mGroups( group.isEmpty() ? QStringList() : QStringList { group } )
  , mHelpText( helpText )
  , mLazyEval( lazyEval )
  , mHandlesNull( handlesNull )
  , mIsContextual( isContextual )
{
}

VlmExpressionFunction::VlmExpressionFunction( const QString &fnname, int params, const QStringList &groups, const QString &helpText,
    bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname )
  , mParams( params )
  , mGroups( groups )
  , mHelpText( helpText )
  , mLazyEval( lazyEval )
  , mHandlesNull( handlesNull )
  , mIsContextual( isContextual )
{
}

VlmExpressionFunction::VlmExpressionFunction( const QString &fnname, const ParameterList &params, const QString &group,
    const QString &helpText, bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname )
  , mParams( 0 )
  , mParameterList( params )
  , mGroups( group.isEmpty() ? QStringList() : QStringList { group } )
  , mHelpText( helpText )
  , mLazyEval( lazyEval )
  , mHandlesNull( handlesNull )
  , mIsContextual( isContextual )
{
}

VlmExpressionFunction::VlmExpressionFunction( const QString &fnname, const ParameterList &params, const QStringList &groups,
    const QString &helpText, bool lazyEval, bool handlesNull, bool isContextual )
  : mName( fnname )
  , mParams( 0 )
  , mParameterList( params )
  , mGroups( groups )
  , mHelpText( helpText )
  , mLazyEval( lazyEval )
  , mHandlesNull( handlesNull )
  , mIsContextual( isContextual )
{
}

QString VlmExpressionFunction::helpText() const
{
  if ( !mHelpText.isEmpty() )
    return mHelpText;
  return VlmExpression::helpText( mName );
}

bool VlmExpressionFunction::usesGeometry( const VlmExpressionNodeFunction * ) const
{
  return false;
}

QStringList VlmExpressionFunction::aliases() const
{
  return QStringList();
}

bool VlmExpressionFunction::isStatic( const VlmExpressionNodeFunction *node, VlmExpression *parent, const VlmExpressionContext *context ) const
{
  return allParamsStatic( node, parent, context );
}

bool VlmExpressionFunction::prepare( const VlmExpressionNodeFunction *, VlmExpression *, const VlmExpressionContext * ) const
{
  return true;
}

QSet<QString> VlmExpressionFunction::referencedColumns( const VlmExpressionNodeFunction * ) const
{
  // the node adds the columns of the arguments
  return QSet<QString>();
}

bool VlmExpressionFunction::isDeprecated() const
{
  return mGroups.contains( QStringLiteral( "deprecated" ) );
}

QVariant VlmExpressionFunction::run( VlmExpressionNode::NodeList *args, const VlmExpressionContext *context, VlmExpression *parent, const VlmExpressionNodeFunction *node )
{
  QVariantList values;
  if ( args )
  {
    values.reserve( args->count() );
    for ( VlmExpressionNode *n : args->constList() )
    {
      if ( mLazyEval )
      {
        values.append( QVariant::fromValue( static_cast<void *>( n ) ) );
        continue;
      }
      const QVariant v = n ? n->eval( parent, context ) : QVariant();
      if ( parent && parent->hasEvalError() )
        return QVariant();
      if ( !handlesNull() && VlmExpressionValue::isNull( v ) )
        return QVariant(); // null in, null out
      values.append( v );
    }
  }
  // optional parameters left out get their default values
  if ( !mLazyEval )
    for ( int i = values.size(); i < mParameterList.size(); ++i )
      values.append( mParameterList.at( i ).defaultValue() );
  return func( values, context, parent, node );
}

bool VlmExpressionFunction::handlesNull() const
{
  return mHandlesNull;
}

bool VlmExpressionFunction::operator==( const VlmExpressionFunction &other ) const
{
  return mName.compare( other.mName, Qt::CaseInsensitive ) == 0;
}

bool VlmExpressionFunction::allParamsStatic( const VlmExpressionNodeFunction *node, VlmExpression *parent, const VlmExpressionContext *context )
{
  if ( !node || !node->args() )
    return true;
  for ( const VlmExpressionNode *n : node->args()->constList() )
    if ( n && !n->isStatic( parent, context ) )
      return false;
  return true;
}
