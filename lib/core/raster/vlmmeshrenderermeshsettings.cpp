/*
 * Saves the frame settings of a mesh as attributes of one XML element and restores them, with
 * defaults for absent attributes.
 */
#include "vlmmeshrenderermeshsettings.h"

QDomElement VlmMeshRendererMeshSettings::writeXml( QDomDocument &doc ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "mesh-settings" ) );
  elem.setAttribute( QStringLiteral( "enabled" ), mEnabled ? 1 : 0 );
  // 17 significant digits bring a double back unchanged.
  elem.setAttribute( QStringLiteral( "line-width" ), QString::number( mLineWidth, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "color" ), mColor.name( QColor::HexArgb ) );
  return elem;
}

// The tag name is not checked, so a renamed element reads equally well.
void VlmMeshRendererMeshSettings::readXml( const QDomElement &elem )
{
  mEnabled = elem.attribute( QStringLiteral( "enabled" ), QStringLiteral( "0" ) ).toInt() != 0;
  mLineWidth = elem.attribute( QStringLiteral( "line-width" ), QStringLiteral( "0.26" ) ).toDouble();
  const QColor c( elem.attribute( QStringLiteral( "color" ), QStringLiteral( "#ff000000" ) ) );
  mColor = c.isValid() ? c : QColor( Qt::black );
}
