/*
 * Colours raster values by passing them to one shader function held through a shared pointer. The
 * value range lives both here and in that function, so the two setters write a new bound to both
 * places. The shade() overloads relay the function's own result, or return false when there is no
 * function. The XML methods keep the range and, when the function is a colour ramp, its
 * configuration as a child element.
 */
#include "vlmrastershader.h"
#include "vlmcolorrampshader.h"
#include "vlmrastershaderfunction.h"

VlmRasterShader::VlmRasterShader( double minimumValue, double maximumValue )
  : mMinimumValue( minimumValue )
  , mMaximumValue( maximumValue )
  , mRasterShaderFunction( new VlmRasterShaderFunction( minimumValue, maximumValue ) )
{
}

VlmRasterShader::~VlmRasterShader() = default;

void VlmRasterShader::setMinimumValue( double value )
{
  mMinimumValue = value;
  if ( mRasterShaderFunction )
    mRasterShaderFunction->setMinimumValue( value );
}

void VlmRasterShader::setMaximumValue( double value )
{
  mMaximumValue = value;
  if ( mRasterShaderFunction )
    mRasterShaderFunction->setMaximumValue( value );
}

void VlmRasterShader::setRasterShaderFunction( VlmRasterShaderFunction *function )
{
  // Resetting a shared pointer to the address it already holds would start a second ownership
  // count and delete the object still in use, so the same pointer is ignored.
  if ( function == mRasterShaderFunction.get() )
    return;
  mRasterShaderFunction.reset( function );
}

bool VlmRasterShader::shade( double value, int *r, int *g, int *b, int *a ) const
{
  if ( !mRasterShaderFunction )
    return false;
  return mRasterShaderFunction->shade( value, r, g, b, a );
}

bool VlmRasterShader::shade( double rv, double gv, double bv, double av, int *r, int *g, int *b, int *a ) const
{
  if ( !mRasterShaderFunction )
    return false;
  return mRasterShaderFunction->shade( rv, gv, bv, av, r, g, b, a );
}

void VlmRasterShader::writeXml( QDomDocument &doc, QDomElement &parent ) const
{
  if ( parent.isNull() )
    return;
  QDomElement elem = doc.createElement( QStringLiteral( "rastershader" ) );
  // Seventeen significant digits let a finite double survive the trip through text unchanged.
  elem.setAttribute( QStringLiteral( "minimumValue" ), QString::number( mMinimumValue, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "maximumValue" ), QString::number( mMaximumValue, 'g', 17 ) );
  if ( const VlmColorRampShader *crs = dynamic_cast<const VlmColorRampShader *>( mRasterShaderFunction.get() ) )
    elem.appendChild( crs->writeXml( doc ) );
  parent.appendChild( elem );
}

void VlmRasterShader::readXml( const QDomElement &elem )
{
  QDomElement e = elem;
  // Accepts the rastershader element itself or its direct parent.
  if ( e.tagName() != QLatin1String( "rastershader" ) && !e.firstChildElement( QStringLiteral( "rastershader" ) ).isNull() )
    e = e.firstChildElement( QStringLiteral( "rastershader" ) );
  // An absent attribute leaves the present bound as it is.
  if ( e.hasAttribute( QStringLiteral( "minimumValue" ) ) )
    mMinimumValue = e.attribute( QStringLiteral( "minimumValue" ) ).toDouble();
  if ( e.hasAttribute( QStringLiteral( "maximumValue" ) ) )
    mMaximumValue = e.attribute( QStringLiteral( "maximumValue" ) ).toDouble();
  const QDomElement crsElem = e.firstChildElement( QStringLiteral( "colorrampshader" ) );
  if ( !crsElem.isNull() )
  {
    // The range has to be read before this point, because the new ramp is constructed with it.
    VlmColorRampShader *crs = new VlmColorRampShader( mMinimumValue, mMaximumValue );
    crs->readXml( crsElem );
    setRasterShaderFunction( crs );
  }
}
