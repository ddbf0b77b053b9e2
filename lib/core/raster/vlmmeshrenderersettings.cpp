/*
 * Saves and restores the whole drawing configuration of a mesh as one XML tree. The settings
 * classes write and read their own elements; the code here wraps the ones for scalar and vector
 * groups in elements that carry the group index, and gives the two frame elements distinct names.
 * Reading replaces the former state completely, so that nothing from an earlier configuration
 * survives.
 */
#include "vlmmeshrenderersettings.h"

#include <QList>
#include <algorithm>

static void writeIndex( QDomDocument &doc, QDomElement &parent, const QString &name, const VlmMeshDatasetIndex &index )
{
  QDomElement e = doc.createElement( name );
  e.setAttribute( QStringLiteral( "group" ), index.group() );
  e.setAttribute( QStringLiteral( "dataset" ), index.dataset() );
  parent.appendChild( e );
}

// A missing element gives a default index, and a missing attribute gives -1 for that part.
static VlmMeshDatasetIndex readIndex( const QDomElement &parent, const QString &name )
{
  const QDomElement e = parent.firstChildElement( name );
  if ( e.isNull() )
    return VlmMeshDatasetIndex();
  return VlmMeshDatasetIndex( e.attribute( QStringLiteral( "group" ), QStringLiteral( "-1" ) ).toInt(),
                              e.attribute( QStringLiteral( "dataset" ), QStringLiteral( "-1" ) ).toInt() );
}

QDomElement VlmMeshRendererSettings::writeXml( QDomDocument &doc ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "mesh-renderer-settings" ) );
  writeIndex( doc, elem, QStringLiteral( "active-scalar-dataset" ), mActiveScalarDatasetIndex );
  writeIndex( doc, elem, QStringLiteral( "active-vector-dataset" ), mActiveVectorDatasetIndex );
  // Groups in ascending order, so that the same settings always give the same XML.
  QList<int> groups = mRendererScalarSettings.keys();
  std::sort( groups.begin(), groups.end() );
  for ( int group : std::as_const( groups ) )
  {
    QDomElement g = doc.createElement( QStringLiteral( "scalar-group" ) );
    g.setAttribute( QStringLiteral( "index" ), group );
    g.appendChild( mRendererScalarSettings.value( group ).writeXml( doc ) );
    elem.appendChild( g );
  }
  // The list is reused for the vector groups; the keys of a QHash come in no fixed order, so they
  // need sorting as well.
  groups = mRendererVectorSettings.keys();
  std::sort( groups.begin(), groups.end() );
  for ( int group : std::as_const( groups ) )
  {
    QDomElement g = doc.createElement( QStringLiteral( "vector-group" ) );
    g.setAttribute( QStringLiteral( "index" ), group );
    g.appendChild( mRendererVectorSettings.value( group ).writeXml( doc ) );
    elem.appendChild( g );
  }
  QDomElement native = mNativeMeshSettings.writeXml( doc );
  // Both frames write themselves under the same tag, so each is renamed here; readXml() could not
  // tell them apart otherwise.
  native.setTagName( QStringLiteral( "mesh-settings-native" ) );
  elem.appendChild( native );
  QDomElement triangular = mTriangularMeshSettings.writeXml( doc );
  triangular.setTagName( QStringLiteral( "mesh-settings-triangular" ) );
  elem.appendChild( triangular );
  return elem;
}

void VlmMeshRendererSettings::readXml( const QDomElement &elem )
{
  // Groups that the XML does not name must not remain from before, so both hashes are emptied
  // first.
  mRendererScalarSettings.clear();
  mRendererVectorSettings.clear();
  mActiveScalarDatasetIndex = readIndex( elem, QStringLiteral( "active-scalar-dataset" ) );
  mActiveVectorDatasetIndex = readIndex( elem, QStringLiteral( "active-vector-dataset" ) );
  for ( QDomElement g = elem.firstChildElement( QStringLiteral( "scalar-group" ) ); !g.isNull(); g = g.nextSiblingElement( QStringLiteral( "scalar-group" ) ) )
  {
    VlmMeshRendererScalarSettings s;
    // If the inner element is missing, a null element is passed on and the group gets the default
    // attribute values.
    s.readXml( g.firstChildElement( QStringLiteral( "scalar-settings" ) ) );
    // When two elements carry the same index, the later one replaces the earlier.
    mRendererScalarSettings.insert( g.attribute( QStringLiteral( "index" ) ).toInt(), s );
  }
  for ( QDomElement g = elem.firstChildElement( QStringLiteral( "vector-group" ) ); !g.isNull(); g = g.nextSiblingElement( QStringLiteral( "vector-group" ) ) )
  {
    VlmMeshRendererVectorSettings s;
    s.readXml( g.firstChildElement( QStringLiteral( "vector-settings" ) ) );
    mRendererVectorSettings.insert( g.attribute( QStringLiteral( "index" ) ).toInt(), s );
  }
  // The frames are reset first because their elements are read only if present; a missing one thus
  // means default settings, not the previous ones.
  mNativeMeshSettings = VlmMeshRendererMeshSettings();
  mTriangularMeshSettings = VlmMeshRendererMeshSettings();
  const QDomElement native = elem.firstChildElement( QStringLiteral( "mesh-settings-native" ) );
  if ( !native.isNull() )
    mNativeMeshSettings.readXml( native );
  const QDomElement triangular = elem.firstChildElement( QStringLiteral( "mesh-settings-triangular" ) );
  if ( !triangular.isNull() )
    mTriangularMeshSettings.readXml( triangular );
}
