/*
 * Saves the scalar colouring settings as XML attributes, with the colour-ramp shader as a nested
 * element, and reads them back.
 */
#include "vlmmeshrendererscalarsettings.h"

QDomElement VlmMeshRendererScalarSettings::writeXml( QDomDocument &doc ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "scalar-settings" ) );
  elem.setAttribute( QStringLiteral( "min-val" ), QString::number( mClassificationMinimum, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "max-val" ), QString::number( mClassificationMaximum, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "opacity" ), QString::number( mOpacity, 'g', 17 ) );
  elem.appendChild( mColorRampShader.writeXml( doc ) );
  return elem;
}

// A null element is accepted: its attributes read as the defaults, giving the range 0 to 0 and
// opacity 1.
void VlmMeshRendererScalarSettings::readXml( const QDomElement &elem )
{
  mClassificationMinimum = elem.attribute( QStringLiteral( "min-val" ), QStringLiteral( "0" ) ).toDouble();
  mClassificationMaximum = elem.attribute( QStringLiteral( "max-val" ), QStringLiteral( "0" ) ).toDouble();
  mOpacity = elem.attribute( QStringLiteral( "opacity" ), QStringLiteral( "1" ) ).toDouble();
  const QDomElement shaderElem = elem.firstChildElement( QStringLiteral( "colorrampshader" ) );
  // Without a shader element the shader keeps its present state, which is the default one in a
  // newly built object.
  if ( !shaderElem.isNull() )
    mColorRampShader.readXml( shaderElem );
}
