#include "vlmprocessingmodelchildparametersource.h"

#include "vlmprocessingutils.h"

#include <QVariantMap>

bool VlmProcessingModelChildParameterSource::operator==( const VlmProcessingModelChildParameterSource &other ) const
{
  if ( mSource != other.mSource )
    return false;
  switch ( mSource )
  {
    case StaticValue:
      return mStaticValue == other.mStaticValue;
    case ChildOutput:
      return mChildId == other.mChildId && mOutputName == other.mOutputName;
    case ModelParameter:
      return mParameterName == other.mParameterName;
    case Expression:
      return mExpression == other.mExpression;
    case ExpressionText:
      return mExpressionText == other.mExpressionText;
  }
  return false;
}

VlmProcessingModelChildParameterSource VlmProcessingModelChildParameterSource::fromStaticValue( const QVariant &value )
{
  VlmProcessingModelChildParameterSource src;
  src.setStaticValue( value );
  return src;
}

VlmProcessingModelChildParameterSource VlmProcessingModelChildParameterSource::fromModelParameter( const QString &parameterName )
{
  VlmProcessingModelChildParameterSource src;
  src.setParameterName( parameterName );
  return src;
}

VlmProcessingModelChildParameterSource VlmProcessingModelChildParameterSource::fromChildOutput( const QString &childId, const QString &outputName )
{
  VlmProcessingModelChildParameterSource src;
  src.mChildId = childId;
  src.setOutputName( outputName );
  return src;
}

VlmProcessingModelChildParameterSource VlmProcessingModelChildParameterSource::fromExpression( const QString &expression )
{
  VlmProcessingModelChildParameterSource src;
  src.setExpression( expression );
  return src;
}

VlmProcessingModelChildParameterSource VlmProcessingModelChildParameterSource::fromExpressionText( const QString &text )
{
  VlmProcessingModelChildParameterSource src;
  src.setExpressionText( text );
  return src;
}

VlmProcessingModelChildParameterSource::Source VlmProcessingModelChildParameterSource::source() const
{
  return mSource;
}

QVariant VlmProcessingModelChildParameterSource::toVariant() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "source" ), static_cast<int>( mSource ) );
  switch ( mSource )
  {
    case ModelParameter:
      map.insert( QStringLiteral( "parameter_name" ), mParameterName );
      break;
    case ChildOutput:
      map.insert( QStringLiteral( "child_id" ), mChildId );
      map.insert( QStringLiteral( "output_name" ), mOutputName );
      break;
    case StaticValue:
      map.insert( QStringLiteral( "static_value" ), mStaticValue );
      break;
    case Expression:
      map.insert( QStringLiteral( "expression" ), mExpression );
      break;
    case ExpressionText:
      map.insert( QStringLiteral( "expression_text" ), mExpressionText );
      break;
  }
  return map;
}

bool VlmProcessingModelChildParameterSource::loadVariant( const QVariantMap &map )
{
  bool ok = false;
  const int kind = map.value( QStringLiteral( "source" ) ).toInt( &ok );
  if ( !ok || kind < ModelParameter || kind > ExpressionText )
    return false;
  mSource = static_cast<Source>( kind );
  switch ( mSource )
  {
    case ModelParameter:
      mParameterName = map.value( QStringLiteral( "parameter_name" ) ).toString();
      break;
    case ChildOutput:
      mChildId = map.value( QStringLiteral( "child_id" ) ).toString();
      mOutputName = map.value( QStringLiteral( "output_name" ) ).toString();
      break;
    case StaticValue:
      mStaticValue = map.value( QStringLiteral( "static_value" ) );
      break;
    case Expression:
      mExpression = map.value( QStringLiteral( "expression" ) ).toString();
      break;
    case ExpressionText:
      mExpressionText = map.value( QStringLiteral( "expression_text" ) ).toString();
      break;
  }
  return true;
}

QString VlmProcessingModelChildParameterSource::asPythonCode() const
{
  switch ( mSource )
  {
    case ModelParameter:
      return QStringLiteral( "parameters[%1]" ).arg( VlmProcessingUtils::stringToPythonLiteral( mParameterName ) );
    case ChildOutput:
      return QStringLiteral( "outputs[%1][%2]" ).arg( VlmProcessingUtils::stringToPythonLiteral( mChildId ), VlmProcessingUtils::stringToPythonLiteral( mOutputName ) );
    case StaticValue:
      return VlmProcessingUtils::variantToPythonLiteral( mStaticValue );
    case Expression:
      return QStringLiteral( "_evaluate(%1, context, parameters, outputs)" ).arg( VlmProcessingUtils::stringToPythonLiteral( mExpression ) );
    case ExpressionText:
      return QStringLiteral( "_evaluate_text(%1, context, parameters, outputs)" ).arg( VlmProcessingUtils::stringToPythonLiteral( mExpressionText ) );
  }
  return QString();
}
