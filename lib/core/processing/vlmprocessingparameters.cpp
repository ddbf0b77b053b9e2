#include "vlmprocessingparameters.h"

#include "vlmapplication.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmmaplayer.h"
#include "vlmprocessingalgorithm.h"
#include "vlmprocessingcontext.h"
#include "vlmprocessingfeaturesource.h"
#include "vlmprocessingoutputs.h"
#include "vlmprocessingparametertype.h"
#include "vlmprocessingprovider.h"
#include "vlmprocessingregistry.h"
#include "vlmprocessingutils.h"
#include "vlmproject.h"
#include "vlmreferencedpointxy.h"
#include "vlmreferencedrectangle.h"
#include "vlmrasterlayer.h"
#include "vlmvectorlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>

namespace
{
  QString tr( const char *text ) { return QCoreApplication::translate( "VlmProcessingParameters", text ); }

  QString pythonBool( bool value ) { return value ? QStringLiteral( "True" ) : QStringLiteral( "False" ); }

  QString pythonDouble( double value )
  {
    if ( std::isnan( value ) )
      return QStringLiteral( "float('nan')" );
    if ( std::isinf( value ) )
      return value > 0 ? QStringLiteral( "float('inf')" ) : QStringLiteral( "float('-inf')" );
    QString text = QString::number( value, 'g', 17 );
    // the shortest text that reads back as the same double
    for ( int precision = 1; precision <= 17; ++precision )
    {
      const QString candidate = QString::number( value, 'g', precision );
      if ( candidate.toDouble() == value )
      {
        text = candidate;
        break;
      }
    }
    if ( !text.contains( '.' ) && !text.contains( 'e' ) )
      text += QStringLiteral( ".0" );
    return text;
  }

  VlmMapLayer *layerFromVariant( const QVariant &value )
  {
    if ( value.canConvert<QObject *>() )
      return qobject_cast<VlmMapLayer *>( value.value<QObject *>() );
    return nullptr;
  }

  bool isNullValue( const QVariant &value )
  {
    return !value.isValid() || value.isNull() || ( value.type() == QVariant::String && value.toString().isEmpty() );
  }

  // A rectangle "xmin,xmax,ymin,ymax [authid]".
  bool parseExtent( const QString &text, VlmRectangle &rect, VlmCoordinateReferenceSystem &crs )
  {
    static const QRegularExpression rx( QStringLiteral( "^\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*(?:\\[(.*)\\])?\\s*$" ) );
    const QRegularExpressionMatch m = rx.match( text );
    if ( !m.hasMatch() )
      return false;
    bool ok1, ok2, ok3, ok4;
    const double xmin = m.captured( 1 ).toDouble( &ok1 );
    const double xmax = m.captured( 2 ).toDouble( &ok2 );
    const double ymin = m.captured( 3 ).toDouble( &ok3 );
    const double ymax = m.captured( 4 ).toDouble( &ok4 );
    if ( !( ok1 && ok2 && ok3 && ok4 ) )
      return false;
    rect = VlmRectangle( xmin, ymin, xmax, ymax );
    if ( !m.captured( 5 ).trimmed().isEmpty() )
      crs = VlmCoordinateReferenceSystem( m.captured( 5 ).trimmed() );
    return true;
  }

  // A point "x,y [authid]".
  bool parsePoint( const QString &text, VlmPointXY &point, VlmCoordinateReferenceSystem &crs )
  {
    static const QRegularExpression rx( QStringLiteral( "^\\s*\\(?\\s*([-+.\\deE]+)\\s*,\\s*([-+.\\deE]+)\\s*\\)?\\s*(?:\\[(.*)\\])?\\s*$" ) );
    const QRegularExpressionMatch m = rx.match( text );
    if ( !m.hasMatch() )
      return false;
    bool okx, oky;
    const double x = m.captured( 1 ).toDouble( &okx );
    const double y = m.captured( 2 ).toDouble( &oky );
    if ( !okx || !oky )
      return false;
    point = VlmPointXY( x, y );
    if ( !m.captured( 3 ).trimmed().isEmpty() )
      crs = VlmCoordinateReferenceSystem( m.captured( 3 ).trimmed() );
    return true;
  }

  bool isNumber( const QVariant &value )
  {
    bool ok = false;
    if ( value.type() == QVariant::Bool )
      return false;
    value.toDouble( &ok );
    return ok;
  }

  QString typesAsPython( const QList<int> &types )
  {
    QStringList parts;
    for ( int t : types )
      parts << QStringLiteral( "%1" ).arg( t );
    return QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( ", " ) ) );
  }

  QVariantList intsToVariants( const QList<int> &values )
  {
    QVariantList result;
    for ( int v : values )
      result << v;
    return result;
  }

  QList<int> variantsToInts( const QVariantList &values )
  {
    QList<int> result;
    for ( const QVariant &v : values )
      result << v.toInt();
    return result;
  }
}

//
// Feature source and output layer definitions
//

namespace
{
  // Registered under the classes' own names at load time, so that variants made from
  // either type (here or by the bindings) share one meta-type id.
  const int sFeatureSourceDefinitionType = qRegisterMetaType<VlmProcessingFeatureSourceDefinition>( "VlmProcessingFeatureSourceDefinition" );
  const int sOutputLayerDefinitionType = qRegisterMetaType<VlmProcessingOutputLayerDefinition>( "VlmProcessingOutputLayerDefinition" );
}

VlmProcessingOutputLayerDefinition::VlmProcessingOutputLayerDefinition( const QString &sink, VlmProject *destinationProject )
  : sink( VlmProperty::fromValue( sink ) )
  , destinationProject( destinationProject )
{}

VlmProcessingOutputLayerDefinition::VlmProcessingOutputLayerDefinition( const VlmProperty &sink, VlmProject *destinationProject )
  : sink( sink )
  , destinationProject( destinationProject )
{}

QVariant VlmProcessingOutputLayerDefinition::toVariant() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "sink" ), sink.toVariant() );
  map.insert( QStringLiteral( "create_options" ), createOptions );
  map.insert( QStringLiteral( "destination_name" ), destinationName );
  return map;
}

bool VlmProcessingOutputLayerDefinition::loadVariant( const QVariantMap &map )
{
  if ( !map.contains( QStringLiteral( "sink" ) ) )
    return false;
  VlmProperty property;
  if ( !property.loadVariant( map.value( QStringLiteral( "sink" ) ) ) )
    return false;
  sink = property;
  createOptions = map.value( QStringLiteral( "create_options" ) ).toMap();
  destinationName = map.value( QStringLiteral( "destination_name" ) ).toString();
  return true;
}

//
// VlmProcessingParameterDefinition
//

VlmProcessingParameterDefinition::VlmProcessingParameterDefinition( const QString &name, const QString &description,
    const QVariant &defaultValue, bool optional )
  : mName( name )
  , mDescription( description )
  , mDefault( defaultValue )
  , mFlags( optional ? FlagOptional : Flags() )
{}

bool VlmProcessingParameterDefinition::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  if ( !input.isValid() && !mDefault.isValid() )
    return mFlags & FlagOptional;
  if ( input.type() == QVariant::String && input.toString().isEmpty() && !mDefault.isValid() )
    return mFlags & FlagOptional;
  return true;
}

QString VlmProcessingParameterDefinition::valueAsPythonString( const QVariant &value, VlmProcessingContext & ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.canConvert<VlmProperty>() && value.userType() == qMetaTypeId<VlmProperty>() )
  {
    const VlmProperty property = value.value<VlmProperty>();
    if ( property.propertyType() == VlmProperty::StaticProperty )
    {
      VlmProcessingContext context;
      return valueAsPythonString( property.staticValue(), context );
    }
    return QStringLiteral( "VlmProperty.fromExpression(%1)" ).arg( VlmProcessingUtils::stringToPythonLiteral( property.asExpression() ) );
  }
  return VlmProcessingUtils::variantToPythonLiteral( value );
}

QString VlmProcessingParameterDefinition::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += type() + ' ';
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterDefinition::pythonFlagsSuffix() const
{
  return ( mFlags & FlagOptional ) ? QStringLiteral( ", optional=True" ) : QString();
}

QString VlmProcessingParameterDefinition::asPythonString() const
{
  // kinds without their own form: a generic definition that names the type
  return QStringLiteral( "# %1 (%2) cannot be expressed in Python" ).arg( mName, type() );
}

QVariantMap VlmProcessingParameterDefinition::toVariantMap() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "parameter_type" ), type() );
  map.insert( QStringLiteral( "name" ), mName );
  map.insert( QStringLiteral( "description" ), mDescription );
  map.insert( QStringLiteral( "default" ), mDefault );
  map.insert( QStringLiteral( "flags" ), static_cast<int>( mFlags ) );
  map.insert( QStringLiteral( "metadata" ), mMetadata );
  map.insert( QStringLiteral( "isDynamic" ), mIsDynamic );
  map.insert( QStringLiteral( "dynamicLayerParameterName" ), mDynamicLayerParameterName );
  return map;
}

bool VlmProcessingParameterDefinition::fromVariantMap( const QVariantMap &map )
{
  mName = map.value( QStringLiteral( "name" ) ).toString();
  mDescription = map.value( QStringLiteral( "description" ) ).toString();
  mDefault = map.value( QStringLiteral( "default" ) );
  mFlags = Flags( map.value( QStringLiteral( "flags" ) ).toInt() );
  mMetadata = map.value( QStringLiteral( "metadata" ) ).toMap();
  mIsDynamic = map.value( QStringLiteral( "isDynamic" ) ).toBool();
  mDynamicLayerParameterName = map.value( QStringLiteral( "dynamicLayerParameterName" ) ).toString();
  return true;
}

VlmProcessingProvider *VlmProcessingParameterDefinition::provider() const
{
  return mAlgorithm ? mAlgorithm->provider() : nullptr;
}

QString VlmProcessingParameterDefinition::toolTip() const
{
  QString text = QStringLiteral( "<p><b>%1</b></p>" ).arg( mDescription.toHtmlEscaped() );
  text += tr( "<p>Python identifier: ‘%1’</p>" ).arg( QStringLiteral( "<i>%1</i>" ).arg( mName.toHtmlEscaped() ) );
  return text;
}

//
// Boolean
//

VlmProcessingParameterBoolean::VlmProcessingParameterBoolean( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

QString VlmProcessingParameterBoolean::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  return pythonBool( value.toBool() );
}

QString VlmProcessingParameterBoolean::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += type() + ' ';
  code += mDefault.toBool() ? QStringLiteral( "true" ) : QStringLiteral( "false" );
  return code.trimmed();
}

VlmProcessingParameterBoolean *VlmProcessingParameterBoolean::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterBoolean( name, description, definition.trimmed().toLower() == QLatin1String( "true" ), isOptional );
}

//
// Crs
//

VlmProcessingParameterCrs::VlmProcessingParameterCrs( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterCrs::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmCoordinateReferenceSystem>() )
    return true;
  if ( input.userType() == qMetaTypeId<VlmProperty>() || layerFromVariant( input ) )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  const QString text = input.toString();
  return text.compare( QLatin1String( "ProjectCrs" ), Qt::CaseInsensitive ) == 0 || VlmCoordinateReferenceSystem( text ).isValid() || !text.isEmpty();
}

QString VlmProcessingParameterCrs::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmCoordinateReferenceSystem>() )
  {
    const VlmCoordinateReferenceSystem crs = value.value<VlmCoordinateReferenceSystem>();
    if ( !crs.isValid() )
      return QStringLiteral( "VlmCoordinateReferenceSystem()" );
    return QStringLiteral( "VlmCoordinateReferenceSystem(%1)" ).arg( VlmProcessingUtils::stringToPythonLiteral( crs.authid().isEmpty() ? crs.toWkt() : crs.authid() ) );
  }
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterCrs *VlmProcessingParameterCrs::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterCrs( name, description, definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

//
// Map layer
//

VlmProcessingParameterMapLayer::VlmProcessingParameterMapLayer( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterMapLayer::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context ) const
{
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() || layerFromVariant( input ) )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  if ( !context )
    return true;
  return VlmProcessingUtils::mapLayerFromString( input.toString(), *context ) != nullptr;
}

QString VlmProcessingParameterMapLayer::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterMapLayer *VlmProcessingParameterMapLayer::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterMapLayer( name, description, definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

//
// Extent
//

VlmProcessingParameterExtent::VlmProcessingParameterExtent( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterExtent::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context ) const
{
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmRectangle>() || input.userType() == qMetaTypeId<VlmReferencedRectangle>() )
    return true;
  if ( input.userType() == qMetaTypeId<VlmProperty>() || layerFromVariant( input ) )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  VlmRectangle rect;
  VlmCoordinateReferenceSystem crs;
  if ( parseExtent( input.toString(), rect, crs ) )
    return true;
  return context && VlmProcessingUtils::mapLayerFromString( input.toString(), *context );
}

QString VlmProcessingParameterExtent::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmRectangle>() || value.userType() == qMetaTypeId<VlmReferencedRectangle>() )
  {
    const VlmRectangle r = value.value<VlmRectangle>();
    QString text = QStringLiteral( "%1,%2,%3,%4" ).arg( pythonDouble( r.xMinimum() ), pythonDouble( r.xMaximum() ), pythonDouble( r.yMinimum() ), pythonDouble( r.yMaximum() ) );
    if ( value.userType() == qMetaTypeId<VlmReferencedRectangle>() )
    {
      const VlmReferencedRectangle rr = value.value<VlmReferencedRectangle>();
      if ( rr.crs().isValid() )
        text += QStringLiteral( " [%1]" ).arg( rr.crs().authid() );
    }
    return VlmProcessingUtils::stringToPythonLiteral( text );
  }
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterExtent *VlmProcessingParameterExtent::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterExtent( name, description, definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

//
// Point
//

VlmProcessingParameterPoint::VlmProcessingParameterPoint( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterPoint::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmPointXY>() || input.userType() == qMetaTypeId<VlmReferencedPointXY>() )
    return true;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  VlmPointXY point;
  VlmCoordinateReferenceSystem crs;
  return parsePoint( input.toString(), point, crs );
}

QString VlmProcessingParameterPoint::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmPointXY>() || value.userType() == qMetaTypeId<VlmReferencedPointXY>() )
  {
    const VlmPointXY p = value.value<VlmPointXY>();
    QString text = QStringLiteral( "%1,%2" ).arg( pythonDouble( p.x() ), pythonDouble( p.y() ) );
    if ( value.userType() == qMetaTypeId<VlmReferencedPointXY>() )
    {
      const VlmReferencedPointXY rp = value.value<VlmReferencedPointXY>();
      if ( rp.crs().isValid() )
        text += QStringLiteral( " [%1]" ).arg( rp.crs().authid() );
    }
    return VlmProcessingUtils::stringToPythonLiteral( text );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterPoint *VlmProcessingParameterPoint::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterPoint( name, description, definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

//
// File
//

VlmProcessingParameterFile::VlmProcessingParameterFile( const QString &name, const QString &description, Behavior behavior,
    const QString &extension, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mBehavior( behavior )
  , mExtension( extension )
{}

bool VlmProcessingParameterFile::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( input.type() != QVariant::String )
    return false;
  const QString text = input.toString();
  if ( mBehavior == File && !mExtension.isEmpty() )
    return text.endsWith( '.' + QString( mExtension ).remove( QRegularExpression( QStringLiteral( "^\\." ) ) ), Qt::CaseInsensitive );
  return true;
}

QString VlmProcessingParameterFile::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += ( mBehavior == File ? QStringLiteral( "file" ) : QStringLiteral( "folder" ) ) + ' ';
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterFile::asPythonString() const
{
  QString code = QStringLiteral( "VlmProcessingParameterFile(%1, %2" ).arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ) );
  code += mBehavior == File ? QStringLiteral( ", behavior=VlmProcessingParameterFile.File" ) : QStringLiteral( ", behavior=VlmProcessingParameterFile.Folder" );
  if ( !mExtension.isEmpty() )
    code += QStringLiteral( ", extension=%1" ).arg( VlmProcessingUtils::stringToPythonLiteral( mExtension ) );
  VlmProcessingContext context;
  code += QStringLiteral( "%1, defaultValue=%2)" ).arg( pythonFlagsSuffix(), valueAsPythonString( mDefault, context ) );
  return code;
}

QVariantMap VlmProcessingParameterFile::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "behavior" ), mBehavior );
  map.insert( QStringLiteral( "extension" ), mExtension );
  return map;
}

bool VlmProcessingParameterFile::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mBehavior = static_cast<Behavior>( map.value( QStringLiteral( "behavior" ) ).toInt() );
  mExtension = map.value( QStringLiteral( "extension" ) ).toString();
  return true;
}

VlmProcessingParameterFile *VlmProcessingParameterFile::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition, Behavior behavior )
{
  return new VlmProcessingParameterFile( name, description, behavior, QString(), definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

//
// Matrix
//

VlmProcessingParameterMatrix::VlmProcessingParameterMatrix( const QString &name, const QString &description, int numberRows,
    bool hasFixedNumberRows, const QStringList &headers, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mHeaders( headers )
  , mNumberRows( numberRows )
  , mFixedNumberRows( hasFixedNumberRows )
{}

bool VlmProcessingParameterMatrix::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  if ( input.type() == QVariant::String )
    return !input.toString().isEmpty() || ( mFlags & FlagOptional );
  if ( input.type() == QVariant::List )
  {
    if ( input.toList().isEmpty() )
      return mFlags & FlagOptional;
    if ( !mHeaders.isEmpty() && input.toList().size() % mHeaders.size() != 0 )
      return false;
    return true;
  }
  return input.userType() == qMetaTypeId<VlmProperty>();
}

QString VlmProcessingParameterMatrix::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( value.type() == QVariant::List )
  {
    QStringList parts;
    const QVariantList list = value.toList();
    for ( const QVariant &v : list )
    {
      if ( v.type() == QVariant::List )
      {
        QStringList row;
        for ( const QVariant &cell : v.toList() )
          row << VlmProcessingUtils::variantToPythonLiteral( cell );
        parts << row.join( QStringLiteral( "," ) );
      }
      else
        parts << VlmProcessingUtils::variantToPythonLiteral( v );
    }
    return QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( "," ) ) );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterMatrix::asPythonString() const
{
  QStringList headers;
  for ( const QString &h : mHeaders )
    headers << VlmProcessingUtils::stringToPythonLiteral( h );
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterMatrix(%1, %2, numberRows=%3, hasFixedNumberRows=%4, headers=[%5], defaultValue=%6%7)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ) )
         .arg( mNumberRows ).arg( pythonBool( mFixedNumberRows ), headers.join( QStringLiteral( ", " ) ),
                                  valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterMatrix::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "headers" ), mHeaders );
  map.insert( QStringLiteral( "rows" ), mNumberRows );
  map.insert( QStringLiteral( "fixed_number_rows" ), mFixedNumberRows );
  return map;
}

bool VlmProcessingParameterMatrix::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mHeaders = map.value( QStringLiteral( "headers" ) ).toStringList();
  mNumberRows = map.value( QStringLiteral( "rows" ), 3 ).toInt();
  mFixedNumberRows = map.value( QStringLiteral( "fixed_number_rows" ) ).toBool();
  return true;
}

VlmProcessingParameterMatrix *VlmProcessingParameterMatrix::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterMatrix( name, description, 3, false, QStringList(), definition.isEmpty() ? QVariant() : QVariant( definition ), isOptional );
}

//
// Multiple layers
//

VlmProcessingParameterMultipleLayers::VlmProcessingParameterMultipleLayers( const QString &name, const QString &description,
    VlmProcessing::SourceType layerType, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mLayerType( layerType )
{}

bool VlmProcessingParameterMultipleLayers::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context ) const
{
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  if ( layerFromVariant( input ) )
    return mMinimumNumberInputs <= 1;
  if ( input.type() == QVariant::String )
  {
    if ( input.toString().isEmpty() )
      return mFlags & FlagOptional;
    if ( mMinimumNumberInputs > 1 )
      return false;
    return !context || VlmProcessingUtils::mapLayerFromString( input.toString(), *context ) || mLayerType == VlmProcessing::TypeFile;
  }
  if ( input.type() == QVariant::List || input.type() == QVariant::StringList )
  {
    const QVariantList list = input.toList();
    if ( list.isEmpty() )
      return mFlags & FlagOptional;
    if ( mMinimumNumberInputs > list.size() )
      return false;
    if ( context && mLayerType != VlmProcessing::TypeFile )
    {
      for ( const QVariant &v : list )
      {
        if ( layerFromVariant( v ) )
          continue;
        if ( v.type() != QVariant::String || !VlmProcessingUtils::mapLayerFromString( v.toString(), *context ) )
          return false;
      }
    }
    return true;
  }
  return false;
}

QString VlmProcessingParameterMultipleLayers::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return QStringLiteral( "[%1]" ).arg( VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) ) );
  if ( value.type() == QVariant::List || value.type() == QVariant::StringList )
  {
    QStringList parts;
    for ( const QVariant &v : value.toList() )
    {
      if ( VlmMapLayer *layer = layerFromVariant( v ) )
        parts << VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
      else
        parts << VlmProcessingUtils::variantToPythonLiteral( v );
    }
    return QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( "," ) ) );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterMultipleLayers::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += QStringLiteral( "multiple %1 " ).arg( mLayerType == VlmProcessing::TypeRaster ? QStringLiteral( "raster" ) : mLayerType == VlmProcessing::TypeFile ? QStringLiteral( "file" ) : QStringLiteral( "vector" ) );
  code += mDefault.toStringList().join( ',' );
  return code.trimmed();
}

QString VlmProcessingParameterMultipleLayers::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterMultipleLayers(%1, %2, layerType=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ) )
         .arg( mLayerType ).arg( valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterMultipleLayers::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "layer_type" ), mLayerType );
  map.insert( QStringLiteral( "min_inputs" ), mMinimumNumberInputs );
  return map;
}

bool VlmProcessingParameterMultipleLayers::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mLayerType = static_cast<VlmProcessing::SourceType>( map.value( QStringLiteral( "layer_type" ), VlmProcessing::TypeVectorAnyGeometry ).toInt() );
  mMinimumNumberInputs = map.value( QStringLiteral( "min_inputs" ) ).toInt();
  return true;
}

VlmProcessingParameterMultipleLayers *VlmProcessingParameterMultipleLayers::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  QString def = definition.trimmed();
  VlmProcessing::SourceType type = VlmProcessing::TypeVectorAnyGeometry;
  if ( def.startsWith( QLatin1String( "raster" ), Qt::CaseInsensitive ) )
  {
    type = VlmProcessing::TypeRaster;
    def = def.mid( 6 ).trimmed();
  }
  else if ( def.startsWith( QLatin1String( "file" ), Qt::CaseInsensitive ) )
  {
    type = VlmProcessing::TypeFile;
    def = def.mid( 4 ).trimmed();
  }
  else if ( def.startsWith( QLatin1String( "vector" ), Qt::CaseInsensitive ) )
    def = def.mid( 6 ).trimmed();
  return new VlmProcessingParameterMultipleLayers( name, description, type, def.isEmpty() ? QVariant() : QVariant( def.split( ',' ) ), isOptional );
}

//
// Number
//

VlmProcessingParameterNumber::VlmProcessingParameterNumber( const QString &name, const QString &description, Type type,
    const QVariant &defaultValue, bool optional, double minValue, double maxValue )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mMin( minValue )
  , mMax( maxValue )
  , mDataType( type )
{}

bool VlmProcessingParameterNumber::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  QVariant value = input;
  if ( !value.isValid() )
  {
    if ( !mDefault.isValid() )
      return mFlags & FlagOptional;
    value = mDefault;
  }
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( value.type() == QVariant::String && value.toString().isEmpty() )
    return mFlags & FlagOptional;
  if ( !isNumber( value ) )
    return false;
  bool ok = false;
  const double number = value.toDouble( &ok );
  if ( !ok || std::isnan( number ) )
    return false;
  if ( mDataType == Integer && std::floor( number ) != number )
    return false;
  return number >= mMin && number <= mMax;
}

QString VlmProcessingParameterNumber::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  if ( isNumber( value ) )
  {
    const double number = value.toDouble();
    if ( mDataType == Integer && std::floor( number ) == number && std::fabs( number ) < 9e15 )
      return QString::number( static_cast<qlonglong>( number ) );
    return pythonDouble( number );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterNumber::toolTip() const
{
  QString text = VlmProcessingParameterDefinition::toolTip();
  QStringList parts;
  if ( mMin > -DBL_MAX + 1 )
    parts << tr( "Minimum value: %1" ).arg( mMin );
  if ( mMax < DBL_MAX )
    parts << tr( "Maximum value: %1" ).arg( mMax );
  if ( mDefault.isValid() )
    parts << tr( "Default value: %1" ).arg( mDataType == Integer ? QString::number( mDefault.toInt() ) : QString::number( mDefault.toDouble() ) );
  const QString extra = parts.join( QStringLiteral( "<br>" ) );
  if ( !extra.isEmpty() )
    text += QStringLiteral( "<p>%1</p>" ).arg( extra );
  return text;
}

QString VlmProcessingParameterNumber::asPythonString() const
{
  VlmProcessingContext context;
  QString code = QStringLiteral( "VlmProcessingParameterNumber(%1, %2, type=%3" )
                 .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
                       mDataType == Integer ? QStringLiteral( "VlmProcessingParameterNumber.Integer" ) : QStringLiteral( "VlmProcessingParameterNumber.Double" ) );
  if ( mMin > -DBL_MAX + 1 )
    code += QStringLiteral( ", minValue=%1" ).arg( pythonDouble( mMin ) );
  if ( mMax < DBL_MAX )
    code += QStringLiteral( ", maxValue=%1" ).arg( pythonDouble( mMax ) );
  code += QStringLiteral( "%1, defaultValue=%2)" ).arg( pythonFlagsSuffix(), valueAsPythonString( mDefault, context ) );
  return code;
}

QVariantMap VlmProcessingParameterNumber::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "min" ), mMin );
  map.insert( QStringLiteral( "max" ), mMax );
  map.insert( QStringLiteral( "data_type" ), mDataType );
  return map;
}

bool VlmProcessingParameterNumber::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mMin = map.value( QStringLiteral( "min" ), -DBL_MAX + 1 ).toDouble();
  mMax = map.value( QStringLiteral( "max" ), DBL_MAX ).toDouble();
  mDataType = static_cast<Type>( map.value( QStringLiteral( "data_type" ) ).toInt() );
  return true;
}

VlmProcessingParameterNumber *VlmProcessingParameterNumber::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  bool ok = false;
  const double value = definition.trimmed().toDouble( &ok );
  return new VlmProcessingParameterNumber( name, description, ok && std::floor( value ) != value ? Double : Integer,
         ok ? QVariant( value ) : QVariant(), isOptional );
}

//
// Distance
//

VlmProcessingParameterDistance::VlmProcessingParameterDistance( const QString &name, const QString &description,
    const QVariant &defaultValue, const QString &parentParameterName, bool optional, double minValue, double maxValue )
  : VlmProcessingParameterNumber( name, description, Double, defaultValue, optional, minValue, maxValue )
  , mParentParameterName( parentParameterName )
{}

QStringList VlmProcessingParameterDistance::dependsOnOtherParameters() const
{
  QStringList depends;
  if ( !mParentParameterName.isEmpty() )
    depends << mParentParameterName;
  return depends;
}

QString VlmProcessingParameterDistance::asPythonString() const
{
  VlmProcessingContext context;
  QString code = QStringLiteral( "VlmProcessingParameterDistance(%1, %2, parentParameterName=%3" )
                 .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
                       VlmProcessingUtils::stringToPythonLiteral( mParentParameterName ) );
  if ( minimum() > -DBL_MAX + 1 )
    code += QStringLiteral( ", minValue=%1" ).arg( pythonDouble( minimum() ) );
  if ( maximum() < DBL_MAX )
    code += QStringLiteral( ", maxValue=%1" ).arg( pythonDouble( maximum() ) );
  code += QStringLiteral( "%1, defaultValue=%2)" ).arg( pythonFlagsSuffix(), valueAsPythonString( mDefault, context ) );
  return code;
}

QVariantMap VlmProcessingParameterDistance::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterNumber::toVariantMap();
  map.insert( QStringLiteral( "parent" ), mParentParameterName );
  map.insert( QStringLiteral( "default_unit" ), static_cast<int>( mDefaultUnit ) );
  return map;
}

bool VlmProcessingParameterDistance::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterNumber::fromVariantMap( map );
  mParentParameterName = map.value( QStringLiteral( "parent" ) ).toString();
  mDefaultUnit = static_cast<VlmUnitTypes::DistanceUnit>( map.value( QStringLiteral( "default_unit" ), VlmUnitTypes::DistanceUnknownUnit ).toInt() );
  return true;
}

//
// Range
//

VlmProcessingParameterRange::VlmProcessingParameterRange( const QString &name, const QString &description,
    VlmProcessingParameterNumber::Type type, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mDataType( type )
{}

bool VlmProcessingParameterRange::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  QVariantList parts;
  if ( input.type() == QVariant::String )
  {
    if ( input.toString().isEmpty() )
      return mFlags & FlagOptional;
    for ( const QString &p : input.toString().split( ',' ) )
      parts << p.trimmed();
  }
  else if ( input.type() == QVariant::List )
    parts = input.toList();
  else
    return false;
  if ( parts.size() != 2 )
    return false;
  for ( const QVariant &p : parts )
  {
    if ( p.type() == QVariant::String && p.toString().isEmpty() )
      continue; // an open end
    if ( !isNumber( p ) )
      return false;
  }
  return true;
}

QString VlmProcessingParameterRange::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( value.type() == QVariant::List )
  {
    QStringList parts;
    for ( const QVariant &v : value.toList() )
      parts << ( isNumber( v ) ? pythonDouble( v.toDouble() ) : VlmProcessingUtils::variantToPythonLiteral( v ) );
    return QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( "," ) ) );
  }
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterRange::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterRange(%1, %2, type=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               mDataType == VlmProcessingParameterNumber::Integer ? QStringLiteral( "VlmProcessingParameterNumber.Integer" ) : QStringLiteral( "VlmProcessingParameterNumber.Double" ),
               valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterRange::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "data_type" ), mDataType );
  return map;
}

bool VlmProcessingParameterRange::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mDataType = static_cast<VlmProcessingParameterNumber::Type>( map.value( QStringLiteral( "data_type" ) ).toInt() );
  return true;
}

VlmProcessingParameterRange *VlmProcessingParameterRange::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterRange( name, description, VlmProcessingParameterNumber::Double, definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

//
// Raster layer
//

VlmProcessingParameterRasterLayer::VlmProcessingParameterRasterLayer( const QString &name, const QString &description, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterRasterLayer::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context ) const
{
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( VlmMapLayer *layer = layerFromVariant( input ) )
    return qobject_cast<VlmRasterLayer *>( layer );
  if ( input.type() != QVariant::String )
    return false;
  if ( !context )
    return true;
  return qobject_cast<VlmRasterLayer *>( VlmProcessingUtils::mapLayerFromString( input.toString(), *context, true, VlmProcessingUtils::Raster ) );
}

QString VlmProcessingParameterRasterLayer::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

VlmProcessingParameterRasterLayer *VlmProcessingParameterRasterLayer::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterRasterLayer( name, description, definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

//
// Enum
//

VlmProcessingParameterEnum::VlmProcessingParameterEnum( const QString &name, const QString &description, const QStringList &options,
    bool allowMultiple, const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mOptions( options )
  , mAllowMultiple( allowMultiple )
{}

bool VlmProcessingParameterEnum::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  QVariant value = input;
  if ( !value.isValid() )
  {
    if ( !mDefault.isValid() )
      return mFlags & FlagOptional;
    value = mDefault;
  }
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  auto validIndex = [this]( const QVariant &v ) {
    if ( v.type() == QVariant::Bool || !isNumber( v ) )
      return false;
    const double d = v.toDouble();
    return std::floor( d ) == d && d >= 0 && d < mOptions.size();
  };
  if ( value.type() == QVariant::List )
  {
    if ( !mAllowMultiple )
      return false;
    const QVariantList list = value.toList();
    if ( list.isEmpty() )
      return mFlags & FlagOptional;
    for ( const QVariant &v : list )
      if ( !validIndex( v ) )
        return false;
    return true;
  }
  if ( value.type() == QVariant::String )
  {
    const QStringList parts = value.toString().split( ',' );
    if ( value.toString().isEmpty() )
      return mFlags & FlagOptional;
    if ( parts.size() > 1 && !mAllowMultiple )
      return false;
    for ( const QString &p : parts )
      if ( !validIndex( QVariant( p.trimmed() ) ) )
        return false;
    return true;
  }
  return validIndex( value );
}

QString VlmProcessingParameterEnum::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.type() == QVariant::List )
  {
    QStringList parts;
    for ( const QVariant &v : value.toList() )
      parts << QString::number( v.toInt() );
    return QStringLiteral( "[%1]" ).arg( parts.join( ',' ) );
  }
  if ( value.type() == QVariant::String && value.toString().contains( ',' ) )
  {
    QStringList parts;
    for ( const QString &p : value.toString().split( ',' ) )
      parts << QString::number( p.trimmed().toInt() );
    return QStringLiteral( "[%1]" ).arg( parts.join( ',' ) );
  }
  if ( isNumber( value ) )
    return QString::number( value.toInt() );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterEnum::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += QLatin1String( "enum " );
  if ( mAllowMultiple )
    code += QLatin1String( "multiple " );
  code += mOptions.join( ';' ) + ' ';
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterEnum::asPythonString() const
{
  QStringList options;
  for ( const QString &o : mOptions )
    options << VlmProcessingUtils::stringToPythonLiteral( o );
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterEnum(%1, %2, options=[%3], allowMultiple=%4, defaultValue=%5%6)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               options.join( ',' ), pythonBool( mAllowMultiple ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterEnum::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "options" ), mOptions );
  map.insert( QStringLiteral( "allow_multiple" ), mAllowMultiple );
  return map;
}

bool VlmProcessingParameterEnum::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mOptions = map.value( QStringLiteral( "options" ) ).toStringList();
  mAllowMultiple = map.value( QStringLiteral( "allow_multiple" ) ).toBool();
  return true;
}

VlmProcessingParameterEnum *VlmProcessingParameterEnum::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  QString def = definition.trimmed();
  bool multiple = false;
  if ( def.startsWith( QLatin1String( "multiple" ), Qt::CaseInsensitive ) )
  {
    multiple = true;
    def = def.mid( 8 ).trimmed();
  }
  const int space = def.lastIndexOf( ' ' );
  QString defaultValue;
  QString values = def;
  if ( space > 0 )
  {
    values = def.left( space );
    defaultValue = def.mid( space + 1 );
  }
  return new VlmProcessingParameterEnum( name, description, values.split( ';' ), multiple, defaultValue.isEmpty() ? QVariant() : QVariant( defaultValue ), isOptional );
}

//
// String
//

VlmProcessingParameterString::VlmProcessingParameterString( const QString &name, const QString &description, const QVariant &defaultValue,
    bool multiLine, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mMultiLine( multiLine )
{}

QString VlmProcessingParameterString::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() || value.isNull() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  return VlmProcessingUtils::stringToPythonLiteral( value.toString() );
}

QString VlmProcessingParameterString::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += QLatin1String( "string " );
  if ( mMultiLine )
    code += QLatin1String( "long " );
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterString::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterString(%1, %2, multiLine=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               pythonBool( mMultiLine ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterString::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "multiline" ), mMultiLine );
  return map;
}

bool VlmProcessingParameterString::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mMultiLine = map.value( QStringLiteral( "multiline" ) ).toBool();
  return true;
}

VlmProcessingParameterString *VlmProcessingParameterString::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  QString def = definition;
  bool multiLine = false;
  if ( def.startsWith( QLatin1String( "long" ), Qt::CaseInsensitive ) )
  {
    multiLine = true;
    def = def.mid( 5 );
  }
  if ( def.startsWith( '"' ) || def.startsWith( '\'' ) )
    def = def.mid( 1 );
  if ( def.endsWith( '"' ) || def.endsWith( '\'' ) )
    def.chop( 1 );
  return new VlmProcessingParameterString( name, description, def.isEmpty() ? QVariant() : QVariant( def ), multiLine, isOptional );
}

//
// Expression
//

VlmProcessingParameterExpression::VlmProcessingParameterExpression( const QString &name, const QString &description, const QVariant &defaultValue,
    const QString &parentLayerParameterName, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mParentLayerParameterName( parentLayerParameterName )
{}

QString VlmProcessingParameterExpression::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
    return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  return VlmProcessingUtils::stringToPythonLiteral( value.toString() );
}

QStringList VlmProcessingParameterExpression::dependsOnOtherParameters() const
{
  QStringList depends;
  if ( !mParentLayerParameterName.isEmpty() )
    depends << mParentLayerParameterName;
  return depends;
}

QString VlmProcessingParameterExpression::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterExpression(%1, %2, parentLayerParameterName=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               VlmProcessingUtils::stringToPythonLiteral( mParentLayerParameterName ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterExpression::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "parent_layer" ), mParentLayerParameterName );
  return map;
}

bool VlmProcessingParameterExpression::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mParentLayerParameterName = map.value( QStringLiteral( "parent_layer" ) ).toString();
  return true;
}

VlmProcessingParameterExpression *VlmProcessingParameterExpression::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  const QString def = definition.trimmed();
  return new VlmProcessingParameterExpression( name, description, def.isEmpty() ? QVariant() : QVariant( def ), QString(), isOptional );
}

//
// Vector layer
//

VlmProcessingParameterVectorLayer::VlmProcessingParameterVectorLayer( const QString &name, const QString &description, const QList<int> &types,
    const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , VlmProcessingParameterLimitedDataTypes( types )
{}

bool VlmProcessingParameterVectorLayer::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context ) const
{
  if ( isNullValue( input ) )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( VlmMapLayer *layer = layerFromVariant( input ) )
    return qobject_cast<VlmVectorLayer *>( layer );
  if ( input.type() != QVariant::String )
    return false;
  if ( !context )
    return true;
  return qobject_cast<VlmVectorLayer *>( VlmProcessingUtils::mapLayerFromString( input.toString(), *context, true, VlmProcessingUtils::Vector ) );
}

QString VlmProcessingParameterVectorLayer::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterVectorLayer::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterVectorLayer(%1, %2, types=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               typesAsPython( mDataTypes ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterVectorLayer::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "data_types" ), intsToVariants( mDataTypes ) );
  return map;
}

bool VlmProcessingParameterVectorLayer::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mDataTypes = variantsToInts( map.value( QStringLiteral( "data_types" ) ).toList() );
  return true;
}

VlmProcessingParameterVectorLayer *VlmProcessingParameterVectorLayer::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterVectorLayer( name, description, QList<int>(), definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

//
// Field
//

VlmProcessingParameterField::VlmProcessingParameterField( const QString &name, const QString &description, const QVariant &defaultValue,
    const QString &parentLayerParameterName, DataType type, bool allowMultiple, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mParentLayerParameterName( parentLayerParameterName )
  , mDataType( type )
  , mAllowMultiple( allowMultiple )
{}

bool VlmProcessingParameterField::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  if ( input.type() == QVariant::List || input.type() == QVariant::StringList )
  {
    if ( !mAllowMultiple )
      return false;
    if ( input.toList().isEmpty() && !( mFlags & FlagOptional ) )
      return false;
    return true;
  }
  if ( input.type() == QVariant::String )
  {
    if ( input.toString().isEmpty() )
      return mFlags & FlagOptional;
    const QStringList parts = input.toString().split( ';' );
    return parts.size() <= 1 || mAllowMultiple;
  }
  return false;
}

QString VlmProcessingParameterField::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.type() == QVariant::List || value.type() == QVariant::StringList )
  {
    QStringList parts;
    for ( const QVariant &v : value.toList() )
      parts << VlmProcessingUtils::stringToPythonLiteral( v.toString() );
    return QStringLiteral( "[%1]" ).arg( parts.join( ',' ) );
  }
  if ( value.type() == QVariant::String )
    return VlmProcessingUtils::stringToPythonLiteral( value.toString() );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterField::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += QLatin1String( "field " );
  switch ( mDataType )
  {
    case Numeric:
      code += QLatin1String( "numeric " );
      break;
    case String:
      code += QLatin1String( "string " );
      break;
    case DateTime:
      code += QLatin1String( "datetime " );
      break;
    case Any:
      break;
  }
  if ( mAllowMultiple )
    code += QLatin1String( "multiple " );
  code += mParentLayerParameterName + ' ';
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterField::asPythonString() const
{
  static const char *types[] = { "Any", "Numeric", "String", "DateTime" };
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterField(%1, %2, parentLayerParameterName=%3, type=VlmProcessingParameterField.%4, allowMultiple=%5, defaultValue=%6%7)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               VlmProcessingUtils::stringToPythonLiteral( mParentLayerParameterName ), QLatin1String( types[mDataType + 1] ),
               pythonBool( mAllowMultiple ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QStringList VlmProcessingParameterField::dependsOnOtherParameters() const
{
  QStringList depends;
  if ( !mParentLayerParameterName.isEmpty() )
    depends << mParentLayerParameterName;
  return depends;
}

QVariantMap VlmProcessingParameterField::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "parent_layer" ), mParentLayerParameterName );
  map.insert( QStringLiteral( "data_type" ), mDataType );
  map.insert( QStringLiteral( "allow_multiple" ), mAllowMultiple );
  return map;
}

bool VlmProcessingParameterField::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mParentLayerParameterName = map.value( QStringLiteral( "parent_layer" ) ).toString();
  mDataType = static_cast<DataType>( map.value( QStringLiteral( "data_type" ), Any ).toInt() );
  mAllowMultiple = map.value( QStringLiteral( "allow_multiple" ) ).toBool();
  return true;
}

VlmProcessingParameterField *VlmProcessingParameterField::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  QString def = definition.trimmed();
  DataType type = Any;
  bool multiple = false;
  const struct
  {
    const char *word;
    DataType type;
  } words[] = { { "numeric", Numeric }, { "string", String }, { "datetime", DateTime } };
  for ( const auto &w : words )
  {
    if ( def.startsWith( QLatin1String( w.word ), Qt::CaseInsensitive ) )
    {
      type = w.type;
      def = def.mid( static_cast<int>( strlen( w.word ) ) ).trimmed();
    }
  }
  if ( def.startsWith( QLatin1String( "multiple" ), Qt::CaseInsensitive ) )
  {
    multiple = true;
    def = def.mid( 8 ).trimmed();
  }
  const int space = def.indexOf( ' ' );
  const QString parent = space < 0 ? def : def.left( space );
  const QString defaultValue = space < 0 ? QString() : def.mid( space + 1 );
  return new VlmProcessingParameterField( name, description, defaultValue.isEmpty() ? QVariant() : QVariant( defaultValue ), parent, type, multiple, isOptional );
}

//
// Feature source
//

VlmProcessingParameterFeatureSource::VlmProcessingParameterFeatureSource( const QString &name, const QString &description, const QList<int> &types,
    const QVariant &defaultValue, bool optional )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , VlmProcessingParameterLimitedDataTypes( types )
{}

bool VlmProcessingParameterFeatureSource::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext *context ) const
{
  QVariant var = input;
  if ( !var.isValid() )
  {
    if ( !mDefault.isValid() )
      return mFlags & FlagOptional;
    var = mDefault;
  }
  if ( var.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
  {
    const VlmProcessingFeatureSourceDefinition fromVar = var.value<VlmProcessingFeatureSourceDefinition>();
    var = fromVar.source;
  }
  else if ( var.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
  {
    // an output of a preceding step used as input
    const VlmProcessingOutputLayerDefinition fromVar = var.value<VlmProcessingOutputLayerDefinition>();
    var = fromVar.sink;
  }
  if ( var.userType() == qMetaTypeId<VlmProperty>() )
  {
    const VlmProperty p = var.value<VlmProperty>();
    if ( p.propertyType() != VlmProperty::StaticProperty )
      return true;
    var = p.staticValue();
  }
  if ( VlmMapLayer *layer = layerFromVariant( var ) )
    return qobject_cast<VlmVectorLayer *>( layer );
  if ( var.type() != QVariant::String || var.toString().isEmpty() )
    return mFlags & FlagOptional;
  if ( !context )
    return true;
  return qobject_cast<VlmVectorLayer *>( VlmProcessingUtils::mapLayerFromString( var.toString(), *context, true, VlmProcessingUtils::Vector ) );
}

QString VlmProcessingParameterFeatureSource::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
  {
    const VlmProcessingFeatureSourceDefinition fromVar = value.value<VlmProcessingFeatureSourceDefinition>();
    QString source;
    if ( fromVar.source.propertyType() == VlmProperty::StaticProperty )
      source = VlmProcessingUtils::stringToPythonLiteral( fromVar.source.staticValue().toString() );
    else
      source = QStringLiteral( "VlmProperty.fromExpression(%1)" ).arg( VlmProcessingUtils::stringToPythonLiteral( fromVar.source.asExpression() ) );
    if ( !fromVar.selectedFeaturesOnly )
      return source.startsWith( QLatin1String( "VlmProperty" ) ) ? QStringLiteral( "VlmProcessingFeatureSourceDefinition(%1)" ).arg( source ) : source;
    return QStringLiteral( "VlmProcessingFeatureSourceDefinition(%1, selectedFeaturesOnly=True)" ).arg( source );
  }
  if ( VlmMapLayer *layer = layerFromVariant( value ) )
    return VlmProcessingUtils::stringToPythonLiteral( VlmProcessingUtils::normalizeLayerSource( layer->source() ) );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterFeatureSource::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += QLatin1String( "source " );
  for ( int type : mDataTypes )
  {
    switch ( type )
    {
      case VlmProcessing::TypeVectorPoint:
        code += QLatin1String( "point " );
        break;
      case VlmProcessing::TypeVectorLine:
        code += QLatin1String( "line " );
        break;
      case VlmProcessing::TypeVectorPolygon:
        code += QLatin1String( "polygon " );
        break;
      default:
        break;
    }
  }
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterFeatureSource::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterFeatureSource(%1, %2, types=%3, defaultValue=%4%5)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               typesAsPython( mDataTypes ), valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QVariantMap VlmProcessingParameterFeatureSource::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "data_types" ), intsToVariants( mDataTypes ) );
  return map;
}

bool VlmProcessingParameterFeatureSource::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mDataTypes = variantsToInts( map.value( QStringLiteral( "data_types" ) ).toList() );
  return true;
}

VlmProcessingParameterFeatureSource *VlmProcessingParameterFeatureSource::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  QList<int> types;
  QString def = definition.trimmed();
  while ( true )
  {
    if ( def.startsWith( QLatin1String( "point" ), Qt::CaseInsensitive ) )
    {
      types << VlmProcessing::TypeVectorPoint;
      def = def.mid( 5 ).trimmed();
    }
    else if ( def.startsWith( QLatin1String( "line" ), Qt::CaseInsensitive ) )
    {
      types << VlmProcessing::TypeVectorLine;
      def = def.mid( 4 ).trimmed();
    }
    else if ( def.startsWith( QLatin1String( "polygon" ), Qt::CaseInsensitive ) )
    {
      types << VlmProcessing::TypeVectorPolygon;
      def = def.mid( 7 ).trimmed();
    }
    else
      break;
  }
  return new VlmProcessingParameterFeatureSource( name, description, types, def.isEmpty() ? QVariant() : QVariant( def ), isOptional );
}

//
// Destinations
//

VlmProcessingDestinationParameter::VlmProcessingDestinationParameter( const QString &name, const QString &description,
    const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mCreateByDefault( createByDefault )
{}

QVariantMap VlmProcessingDestinationParameter::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "supports_non_file_outputs" ), mSupportsNonFileBasedOutputs );
  map.insert( QStringLiteral( "create_by_default" ), mCreateByDefault );
  return map;
}

bool VlmProcessingDestinationParameter::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mSupportsNonFileBasedOutputs = map.value( QStringLiteral( "supports_non_file_outputs" ), true ).toBool();
  mCreateByDefault = map.value( QStringLiteral( "create_by_default" ), true ).toBool();
  return true;
}

QString VlmProcessingDestinationParameter::asPythonString() const
{
  return VlmProcessingParameterDefinition::asPythonString();
}

QString VlmProcessingDestinationParameter::generateTemporaryDestination() const
{
  const QString extension = defaultFileExtension();
  return VlmProcessingUtils::generateTempFilename( mName + ( extension.isEmpty() ? QString() : '.' + extension ) );
}

namespace
{
  bool destinationAcceptable( const QVariant &input, VlmProcessingParameterDefinition::Flags flags, const QVariant &defaultValue )
  {
    QVariant var = input;
    if ( !var.isValid() )
    {
      if ( !defaultValue.isValid() )
        return flags & VlmProcessingParameterDefinition::FlagOptional;
      var = defaultValue;
    }
    if ( var.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
    {
      const VlmProcessingOutputLayerDefinition fromVar = var.value<VlmProcessingOutputLayerDefinition>();
      var = fromVar.sink;
    }
    if ( var.userType() == qMetaTypeId<VlmProperty>() )
    {
      const VlmProperty p = var.value<VlmProperty>();
      if ( p.propertyType() != VlmProperty::StaticProperty )
        return true;
      var = p.staticValue();
    }
    if ( var.type() != QVariant::String )
      return false;
    if ( var.toString().isEmpty() )
      return flags & VlmProcessingParameterDefinition::FlagOptional;
    return true;
  }

  QString destinationAsPython( const QVariant &value, VlmProcessingContext &context, const VlmProcessingParameterDefinition *definition )
  {
    if ( !value.isValid() )
      return QStringLiteral( "None" );
    if ( value.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
    {
      const VlmProcessingOutputLayerDefinition fromVar = value.value<VlmProcessingOutputLayerDefinition>();
      if ( fromVar.sink.propertyType() == VlmProperty::StaticProperty )
        return VlmProcessingUtils::stringToPythonLiteral( fromVar.sink.staticValue().toString() );
      return QStringLiteral( "VlmProperty.fromExpression(%1)" ).arg( VlmProcessingUtils::stringToPythonLiteral( fromVar.sink.asExpression() ) );
    }
    return definition->VlmProcessingParameterDefinition::valueAsPythonString( value, context );
  }

  QString destinationPython( const QString &className, const VlmProcessingDestinationParameter *p, const QString &extra )
  {
    VlmProcessingContext context;
    QString code = QStringLiteral( "%1(%2, %3%4" ).arg( className, VlmProcessingUtils::stringToPythonLiteral( p->name() ),
                   VlmProcessingUtils::stringToPythonLiteral( p->description() ), extra );
    if ( p->flags() & VlmProcessingParameterDefinition::FlagOptional )
      code += QStringLiteral( ", optional=True" );
    if ( !p->createByDefault() && className != QLatin1String( "VlmProcessingParameterFolderDestination" ) )
      code += QStringLiteral( ", createByDefault=False" );
    code += QStringLiteral( ", defaultValue=%1)" ).arg( p->valueAsPythonString( p->defaultValue(), context ) );
    return code;
  }

  QStringList vectorExtensions()
  {
    return QStringList() << QStringLiteral( "gpkg" ) << QStringLiteral( "shp" ) << QStringLiteral( "geojson" ) << QStringLiteral( "csv" )
           << QStringLiteral( "gml" ) << QStringLiteral( "kml" ) << QStringLiteral( "sqlite" );
  }
}

VlmProcessingParameterFeatureSink::VlmProcessingParameterFeatureSink( const QString &name, const QString &description,
    VlmProcessing::SourceType type, const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional, createByDefault )
  , mDataType( type )
{}

bool VlmProcessingParameterFeatureSink::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  return destinationAcceptable( input, mFlags, mDefault );
}

QString VlmProcessingParameterFeatureSink::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  return destinationAsPython( value, context, this );
}

QString VlmProcessingParameterFeatureSink::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += QLatin1String( "sink " );
  switch ( mDataType )
  {
    case VlmProcessing::TypeVectorPoint:
      code += QLatin1String( "point " );
      break;
    case VlmProcessing::TypeVectorLine:
      code += QLatin1String( "line " );
      break;
    case VlmProcessing::TypeVectorPolygon:
      code += QLatin1String( "polygon " );
      break;
    case VlmProcessing::TypeVector:
      code += QLatin1String( "table " );
      break;
    default:
      break;
  }
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterFeatureSink::asPythonString() const
{
  return destinationPython( QStringLiteral( "VlmProcessingParameterFeatureSink" ), this, QStringLiteral( ", type=%1" ).arg( mDataType ) );
}

VlmProcessingOutputDefinition *VlmProcessingParameterFeatureSink::toOutputDefinition() const
{
  return new VlmProcessingOutputVectorLayer( mName, mDescription, mDataType );
}

QString VlmProcessingParameterFeatureSink::defaultFileExtension() const
{
  if ( auto *p = originalProvider() )
    return p->defaultVectorFileExtension( hasGeometry() );
  return hasGeometry() ? QStringLiteral( "gpkg" ) : QStringLiteral( "csv" );
}

QString VlmProcessingParameterFeatureSink::generateTemporaryDestination() const
{
  if ( supportsNonFileBasedOutput() )
    return QStringLiteral( "memory:%1" ).arg( description() );
  return VlmProcessingDestinationParameter::generateTemporaryDestination();
}

QStringList VlmProcessingParameterFeatureSink::supportedOutputVectorLayerExtensions() const
{
  if ( auto *p = originalProvider() )
    return p->supportedOutputVectorLayerExtensions();
  return vectorExtensions();
}

bool VlmProcessingParameterFeatureSink::hasGeometry() const
{
  switch ( mDataType )
  {
    case VlmProcessing::TypeMapLayer:
    case VlmProcessing::TypeVectorAnyGeometry:
    case VlmProcessing::TypeVectorPoint:
    case VlmProcessing::TypeVectorLine:
    case VlmProcessing::TypeVectorPolygon:
      return true;
    default:
      return false;
  }
}

QVariantMap VlmProcessingParameterFeatureSink::toVariantMap() const
{
  QVariantMap map = VlmProcessingDestinationParameter::toVariantMap();
  map.insert( QStringLiteral( "data_type" ), mDataType );
  return map;
}

bool VlmProcessingParameterFeatureSink::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingDestinationParameter::fromVariantMap( map );
  mDataType = static_cast<VlmProcessing::SourceType>( map.value( QStringLiteral( "data_type" ), VlmProcessing::TypeVectorAnyGeometry ).toInt() );
  return true;
}

VlmProcessingParameterFeatureSink *VlmProcessingParameterFeatureSink::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  QString def = definition.trimmed();
  VlmProcessing::SourceType type = VlmProcessing::TypeVectorAnyGeometry;
  const struct
  {
    const char *word;
    VlmProcessing::SourceType type;
  } words[] = { { "point", VlmProcessing::TypeVectorPoint }, { "line", VlmProcessing::TypeVectorLine },
    { "polygon", VlmProcessing::TypeVectorPolygon }, { "table", VlmProcessing::TypeVector }
  };
  for ( const auto &w : words )
  {
    if ( def.startsWith( QLatin1String( w.word ), Qt::CaseInsensitive ) )
    {
      type = w.type;
      def = def.mid( static_cast<int>( strlen( w.word ) ) ).trimmed();
      break;
    }
  }
  return new VlmProcessingParameterFeatureSink( name, description, type, def.isEmpty() ? QVariant() : QVariant( def ), isOptional );
}

VlmProcessingParameterVectorDestination::VlmProcessingParameterVectorDestination( const QString &name, const QString &description,
    VlmProcessing::SourceType type, const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional, createByDefault )
  , mDataType( type )
{}

bool VlmProcessingParameterVectorDestination::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  return destinationAcceptable( input, mFlags, mDefault );
}

QString VlmProcessingParameterVectorDestination::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  return destinationAsPython( value, context, this );
}

QString VlmProcessingParameterVectorDestination::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += QLatin1String( "vectorDestination " );
  switch ( mDataType )
  {
    case VlmProcessing::TypeVectorPoint:
      code += QLatin1String( "point " );
      break;
    case VlmProcessing::TypeVectorLine:
      code += QLatin1String( "line " );
      break;
    case VlmProcessing::TypeVectorPolygon:
      code += QLatin1String( "polygon " );
      break;
    default:
      break;
  }
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterVectorDestination::asPythonString() const
{
  return destinationPython( QStringLiteral( "VlmProcessingParameterVectorDestination" ), this, QStringLiteral( ", type=%1" ).arg( mDataType ) );
}

VlmProcessingOutputDefinition *VlmProcessingParameterVectorDestination::toOutputDefinition() const
{
  return new VlmProcessingOutputVectorLayer( mName, mDescription, mDataType );
}

QString VlmProcessingParameterVectorDestination::defaultFileExtension() const
{
  if ( auto *p = originalProvider() )
    return p->defaultVectorFileExtension( hasGeometry() );
  return hasGeometry() ? QStringLiteral( "gpkg" ) : QStringLiteral( "csv" );
}

QStringList VlmProcessingParameterVectorDestination::supportedOutputVectorLayerExtensions() const
{
  if ( auto *p = originalProvider() )
    return p->supportedOutputVectorLayerExtensions();
  return vectorExtensions();
}

bool VlmProcessingParameterVectorDestination::hasGeometry() const
{
  return mDataType != VlmProcessing::TypeVector && mDataType != VlmProcessing::TypeRaster && mDataType != VlmProcessing::TypeFile;
}

QVariantMap VlmProcessingParameterVectorDestination::toVariantMap() const
{
  QVariantMap map = VlmProcessingDestinationParameter::toVariantMap();
  map.insert( QStringLiteral( "data_type" ), mDataType );
  return map;
}

bool VlmProcessingParameterVectorDestination::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingDestinationParameter::fromVariantMap( map );
  mDataType = static_cast<VlmProcessing::SourceType>( map.value( QStringLiteral( "data_type" ), VlmProcessing::TypeVectorAnyGeometry ).toInt() );
  return true;
}

VlmProcessingParameterVectorDestination *VlmProcessingParameterVectorDestination::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  QString def = definition.trimmed();
  VlmProcessing::SourceType type = VlmProcessing::TypeVectorAnyGeometry;
  if ( def.startsWith( QLatin1String( "point" ), Qt::CaseInsensitive ) )
  {
    type = VlmProcessing::TypeVectorPoint;
    def = def.mid( 5 ).trimmed();
  }
  else if ( def.startsWith( QLatin1String( "line" ), Qt::CaseInsensitive ) )
  {
    type = VlmProcessing::TypeVectorLine;
    def = def.mid( 4 ).trimmed();
  }
  else if ( def.startsWith( QLatin1String( "polygon" ), Qt::CaseInsensitive ) )
  {
    type = VlmProcessing::TypeVectorPolygon;
    def = def.mid( 7 ).trimmed();
  }
  return new VlmProcessingParameterVectorDestination( name, description, type, def.isEmpty() ? QVariant() : QVariant( def ), isOptional );
}

VlmProcessingParameterRasterDestination::VlmProcessingParameterRasterDestination( const QString &name, const QString &description,
    const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional, createByDefault )
{}

bool VlmProcessingParameterRasterDestination::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  return destinationAcceptable( input, mFlags, mDefault );
}

QString VlmProcessingParameterRasterDestination::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  return destinationAsPython( value, context, this );
}

VlmProcessingOutputDefinition *VlmProcessingParameterRasterDestination::toOutputDefinition() const
{
  return new VlmProcessingOutputRasterLayer( mName, mDescription );
}

QString VlmProcessingParameterRasterDestination::defaultFileExtension() const
{
  if ( auto *p = originalProvider() )
    return p->defaultRasterFileExtension();
  return QStringLiteral( "tif" );
}

QStringList VlmProcessingParameterRasterDestination::supportedOutputRasterLayerExtensions() const
{
  if ( auto *p = originalProvider() )
    return p->supportedOutputRasterLayerExtensions();
  return QStringList() << QStringLiteral( "tif" ) << QStringLiteral( "png" ) << QStringLiteral( "jpg" );
}

VlmProcessingParameterRasterDestination *VlmProcessingParameterRasterDestination::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterRasterDestination( name, description, definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

VlmProcessingParameterFileDestination::VlmProcessingParameterFileDestination( const QString &name, const QString &description,
    const QString &fileFilter, const QVariant &defaultValue, bool optional, bool createByDefault )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional, createByDefault )
  , mFileFilter( fileFilter )
{}

bool VlmProcessingParameterFileDestination::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  return destinationAcceptable( input, mFlags, mDefault );
}

QString VlmProcessingParameterFileDestination::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  return destinationAsPython( value, context, this );
}

QString VlmProcessingParameterFileDestination::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += QLatin1String( "fileDestination " );
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterFileDestination::asPythonString() const
{
  return destinationPython( QStringLiteral( "VlmProcessingParameterFileDestination" ), this,
                            QStringLiteral( ", fileFilter=%1" ).arg( VlmProcessingUtils::stringToPythonLiteral( mFileFilter ) ) );
}

VlmProcessingOutputDefinition *VlmProcessingParameterFileDestination::toOutputDefinition() const
{
  if ( mFileFilter.contains( QLatin1String( "htm" ), Qt::CaseInsensitive ) )
    return new VlmProcessingOutputHtml( mName, mDescription );
  return new VlmProcessingOutputFile( mName, mDescription );
}

QString VlmProcessingParameterFileDestination::defaultFileExtension() const
{
  static const QRegularExpression rx( QStringLiteral( "\\*\\.([a-zA-Z0-9]+)" ) );
  const QRegularExpressionMatch match = rx.match( mFileFilter );
  if ( !match.hasMatch() )
    return QStringLiteral( "file" );
  return match.captured( 1 );
}

QVariantMap VlmProcessingParameterFileDestination::toVariantMap() const
{
  QVariantMap map = VlmProcessingDestinationParameter::toVariantMap();
  map.insert( QStringLiteral( "file_filter" ), mFileFilter );
  return map;
}

bool VlmProcessingParameterFileDestination::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingDestinationParameter::fromVariantMap( map );
  mFileFilter = map.value( QStringLiteral( "file_filter" ) ).toString();
  return true;
}

VlmProcessingParameterFileDestination *VlmProcessingParameterFileDestination::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterFileDestination( name, description, QString(), definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

VlmProcessingParameterFolderDestination::VlmProcessingParameterFolderDestination( const QString &name, const QString &description,
    const QVariant &defaultValue, bool optional )
  : VlmProcessingDestinationParameter( name, description, defaultValue, optional )
{}

bool VlmProcessingParameterFolderDestination::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  return destinationAcceptable( input, mFlags, mDefault );
}

VlmProcessingOutputDefinition *VlmProcessingParameterFolderDestination::toOutputDefinition() const
{
  return new VlmProcessingOutputFolder( mName, mDescription );
}

VlmProcessingParameterFolderDestination *VlmProcessingParameterFolderDestination::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  return new VlmProcessingParameterFolderDestination( name, description, definition.trimmed().isEmpty() ? QVariant() : QVariant( definition.trimmed() ), isOptional );
}

//
// Band
//

VlmProcessingParameterBand::VlmProcessingParameterBand( const QString &name, const QString &description, const QVariant &defaultValue,
    const QString &parentLayerParameterName, bool optional, bool allowMultiple )
  : VlmProcessingParameterDefinition( name, description, defaultValue, optional )
  , mParentLayerParameterName( parentLayerParameterName )
  , mAllowMultiple( allowMultiple )
{}

bool VlmProcessingParameterBand::checkValueIsAcceptable( const QVariant &input, VlmProcessingContext * ) const
{
  if ( !input.isValid() )
    return mFlags & FlagOptional;
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return true;
  auto validBand = []( const QVariant &v ) {
    if ( v.type() == QVariant::Bool || !isNumber( v ) )
      return false;
    const double d = v.toDouble();
    return std::floor( d ) == d && d >= 0;
  };
  if ( input.type() == QVariant::List )
  {
    if ( !mAllowMultiple )
      return false;
    const QVariantList list = input.toList();
    if ( list.isEmpty() )
      return mFlags & FlagOptional;
    for ( const QVariant &v : list )
      if ( !validBand( v ) )
        return false;
    return true;
  }
  if ( input.type() == QVariant::String && input.toString().isEmpty() )
    return mFlags & FlagOptional;
  return validBand( input );
}

QString VlmProcessingParameterBand::valueAsPythonString( const QVariant &value, VlmProcessingContext &context ) const
{
  if ( !value.isValid() )
    return QStringLiteral( "None" );
  if ( value.type() == QVariant::List )
  {
    QStringList parts;
    for ( const QVariant &v : value.toList() )
      parts << QString::number( v.toInt() );
    return QStringLiteral( "[%1]" ).arg( parts.join( ',' ) );
  }
  if ( isNumber( value ) )
    return QString::number( value.toInt() );
  return VlmProcessingParameterDefinition::valueAsPythonString( value, context );
}

QString VlmProcessingParameterBand::asScriptCode() const
{
  QString code = QStringLiteral( "##%1=" ).arg( mName );
  if ( mFlags & FlagOptional )
    code += QLatin1String( "optional " );
  code += QLatin1String( "band " );
  if ( mAllowMultiple )
    code += QLatin1String( "multiple " );
  code += mParentLayerParameterName + ' ';
  code += mDefault.toString();
  return code.trimmed();
}

QString VlmProcessingParameterBand::asPythonString() const
{
  VlmProcessingContext context;
  return QStringLiteral( "VlmProcessingParameterBand(%1, %2, parentLayerParameterName=%3, allowMultiple=%4, defaultValue=%5%6)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mName ), VlmProcessingUtils::stringToPythonLiteral( mDescription ),
               VlmProcessingUtils::stringToPythonLiteral( mParentLayerParameterName ), pythonBool( mAllowMultiple ),
               valueAsPythonString( mDefault, context ), pythonFlagsSuffix() );
}

QStringList VlmProcessingParameterBand::dependsOnOtherParameters() const
{
  QStringList depends;
  if ( !mParentLayerParameterName.isEmpty() )
    depends << mParentLayerParameterName;
  return depends;
}

QVariantMap VlmProcessingParameterBand::toVariantMap() const
{
  QVariantMap map = VlmProcessingParameterDefinition::toVariantMap();
  map.insert( QStringLiteral( "parent_layer" ), mParentLayerParameterName );
  map.insert( QStringLiteral( "allow_multiple" ), mAllowMultiple );
  return map;
}

bool VlmProcessingParameterBand::fromVariantMap( const QVariantMap &map )
{
  VlmProcessingParameterDefinition::fromVariantMap( map );
  mParentLayerParameterName = map.value( QStringLiteral( "parent_layer" ) ).toString();
  mAllowMultiple = map.value( QStringLiteral( "allow_multiple" ) ).toBool();
  return true;
}

VlmProcessingParameterBand *VlmProcessingParameterBand::fromScriptCode( const QString &name, const QString &description, bool isOptional, const QString &definition )
{
  QString def = definition.trimmed();
  bool multiple = false;
  if ( def.startsWith( QLatin1String( "multiple" ), Qt::CaseInsensitive ) )
  {
    multiple = true;
    def = def.mid( 8 ).trimmed();
  }
  const int space = def.indexOf( ' ' );
  const QString parent = space < 0 ? def : def.left( space );
  const QString defaultValue = space < 0 ? QString() : def.mid( space + 1 );
  return new VlmProcessingParameterBand( name, description, defaultValue.isEmpty() ? QVariant() : QVariant( defaultValue.toInt() ), parent, isOptional, multiple );
}
