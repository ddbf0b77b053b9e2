/*
 * Parses a mesh and its dataset groups from plain text and serves them from memory by index. The
 * constructor reads the vertices and faces and keeps the outcome as the validity flag;
 * addDataset() relies on that flag and on the vertex and face counts to check a new group. A group
 * is built in a local object and appended only when its whole text has passed. The read methods
 * for groups and datasets check their indexes and answer out-of-range ones with default values, 0
 * or false.
 */
#include "vlmmeshmemoryprovider.h"
#include "vlmextentaccumulator_p.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

VlmMeshMemoryProvider::VlmMeshMemoryProvider( const QString &uri, const VlmDataProvider::ProviderOptions &options )
  : VlmMeshDataProvider( uri, options )
{
  mIsValid = parseMesh( uri );
}

// Blank lines are dropped, so they shift neither the vertex numbering nor the value counts that
// callers take from positions in the result.
static QStringList lines( const QString &text )
{
  QStringList out;
  for ( const QString &l : text.split( QRegularExpression( QStringLiteral( "[\\r\\n]+" ) ) ) )
  {
    const QString t = l.trimmed();
    if ( !t.isEmpty() )
      out << t;
  }
  return out;
}

// A run of separators counts as one, so "1, 2" and "1;2" both give two fields. A comma is
// therefore no decimal sign: "1,5" is read as the numbers 1 and 5.
static QStringList fields( const QString &line )
{
  return line.split( QRegularExpression( QStringLiteral( "[,;\\s]+" ) ), Qt::SkipEmptyParts );
}

bool VlmMeshMemoryProvider::parseMesh( const QString &text )
{
  mVertices.clear();
  mFaces.clear();
  if ( text.trimmed().isEmpty() )
    return true;   // an empty mesh
  const QStringList parts = text.split( QStringLiteral( "---" ) );
  if ( parts.size() > 2 )
  {
    mError = VlmError( tr( "The mesh text has more than one \"---\" separator" ), QStringLiteral( "mesh_memory" ) );
    return false;
  }
  for ( const QString &line : lines( parts.value( 0 ) ) )
  {
    const QStringList f = fields( line );
    // okZ starts true because z is optional. A missing x or y comes back from value() as an empty
    // string, whose conversion fails, so a short line is refused without reading past the list.
    bool okX = false, okY = false, okZ = true;
    const double x = f.value( 0 ).toDouble( &okX );
    const double y = f.value( 1 ).toDouble( &okY );
    const double z = f.size() > 2 ? f.at( 2 ).toDouble( &okZ ) : std::numeric_limits<double>::quiet_NaN();
    if ( f.size() < 2 || f.size() > 3 || !okX || !okY || !okZ )
    {
      mError = VlmError( tr( "Invalid vertex line: %1" ).arg( line ), QStringLiteral( "mesh_memory" ) );
      return false;
    }
    mVertices << ( f.size() > 2 ? VlmPoint( x, y, z ) : VlmPoint( x, y ) );
  }
  // Without a separator, value( 1 ) is an empty string, which yields no lines and so a valid mesh
  // without faces.
  for ( const QString &line : lines( parts.value( 1 ) ) )
  {
    VlmMeshFace face;
    // Indexes count from 0 in the order of the vertex lines: with 4 vertices, "0, 1, 3" is
    // accepted and "0, 1, 4" is refused.
    for ( const QString &v : fields( line ) )
    {
      bool ok = false;
      const int index = v.toInt( &ok );
      // A face may only join vertices that exist.
      if ( !ok || index < 0 || index >= mVertices.size() )
      {
        mError = VlmError( tr( "Face \"%1\" names a vertex that does not exist" ).arg( line ), QStringLiteral( "mesh_memory" ) );
        return false;
      }
      face << index;
    }
    if ( face.size() < 3 )
    {
      mError = VlmError( tr( "Face \"%1\" has fewer than three vertices" ).arg( line ), QStringLiteral( "mesh_memory" ) );
      return false;
    }
    mFaces << face;
  }
  // The extent covers x and y only; z plays no part in it.
  VlmExtentAccumulator extent;
  for ( const VlmMeshVertex &v : std::as_const( mVertices ) )
    extent.add( v.x(), v.y() );
  mExtent = extent.extent();
  return true;
}

bool VlmMeshMemoryProvider::addDataset( const QString &uri )
{
  const QStringList parts = uri.split( QStringLiteral( "---" ) );
  const QStringList header = lines( parts.value( 0 ) );
  if ( header.size() < 2 || !mIsValid )
    return false;
  // Lower-casing and collapsing spaces lets "Vertex   Scalar" match as "vertex scalar".
  const QString kind = header.at( 1 ).toLower().simplified();
  const bool onVertices = kind.startsWith( QLatin1String( "vertex" ) );
  const bool scalar = kind.endsWith( QLatin1String( "scalar" ) );
  if ( !( onVertices || kind.startsWith( QLatin1String( "face" ) ) ) || !( scalar || kind.endsWith( QLatin1String( "vector" ) ) ) )
    return false;
  QMap<QString, QString> options;
  for ( int i = 2; i < header.size(); ++i )
  {
    // Only the first colon splits, so "a: b:c" gives the key "a" and the value "b:c". Lines with
    // no colon, or with nothing before it, are ignored.
    const int colon = header.at( i ).indexOf( ':' );
    if ( colon > 0 )
      options.insert( header.at( i ).left( colon ).trimmed(), header.at( i ).mid( colon + 1 ).trimmed() );
  }
  Group group;
  group.metadata = VlmMeshDatasetGroupMetadata( header.at( 0 ), scalar, onVertices, options );
  const int expected = onVertices ? mVertices.size() : mFaces.size();
  for ( int p = 1; p < parts.size(); ++p )
  {
    const QStringList l = lines( parts.at( p ) );
    // An empty section, such as the one after a trailing "---", is skipped and not counted as a
    // dataset.
    if ( l.isEmpty() )
      continue;
    Dataset ds;
    bool ok = false;
    ds.time = l.at( 0 ).toDouble( &ok );
    // The first line is the time, so a vertex group on a mesh of 4 vertices needs exactly 5 lines
    // here.
    if ( !ok || l.size() - 1 != expected )
      return false;
    for ( int i = 1; i < l.size(); ++i )
    {
      const QStringList f = fields( l.at( i ) );
      bool okX = false, okY = !scalar;
      const double x = f.value( 0 ).toDouble( &okX );
      const double y = scalar ? std::numeric_limits<double>::quiet_NaN() : f.value( 1 ).toDouble( &okY );
      if ( !okX || ( !scalar && !okY ) || f.size() != ( scalar ? 1 : 2 ) )
        return false;
      ds.values << ( scalar ? VlmMeshDatasetValue( x ) : VlmMeshDatasetValue( x, y ) );
    }
    group.datasets << ds;
  }
  if ( group.datasets.isEmpty() )
    return false;
  // The members change only from here on, so a refused text leaves the provider as it was. The
  // group is stored before the signals go out, so directly connected slots can already read it.
  mGroups << group;
  mExtraDatasetUris << uri;
  emit datasetGroupsAdded( 1 );
  emit dataChanged();
  return true;
}

// The 0 for an unknown group lets the dataset methods below reject a bad group and a bad dataset
// with one range check.
int VlmMeshMemoryProvider::datasetCount( int groupIndex ) const
{
  return groupIndex >= 0 && groupIndex < mGroups.size() ? mGroups.at( groupIndex ).datasets.size() : 0;
}

VlmMeshDatasetGroupMetadata VlmMeshMemoryProvider::datasetGroupMetadata( int groupIndex ) const
{
  return groupIndex >= 0 && groupIndex < mGroups.size() ? mGroups.at( groupIndex ).metadata : VlmMeshDatasetGroupMetadata();
}

VlmMeshDatasetMetadata VlmMeshMemoryProvider::datasetMetadata( VlmMeshDatasetIndex index ) const
{
  if ( index.dataset() < 0 || index.dataset() >= datasetCount( index.group() ) )
    return VlmMeshDatasetMetadata();
  return VlmMeshDatasetMetadata( mGroups.at( index.group() ).datasets.at( index.dataset() ).time, true );
}

VlmMeshDatasetValue VlmMeshMemoryProvider::datasetValue( VlmMeshDatasetIndex index, int valueIndex ) const
{
  if ( index.dataset() < 0 || index.dataset() >= datasetCount( index.group() ) )
    return VlmMeshDatasetValue();
  // A valueIndex outside the list gives a default value, as value() checks the range.
  return mGroups.at( index.group() ).datasets.at( index.dataset() ).values.value( valueIndex );
}

// No activity flags are stored per face: each existing face is active in each existing dataset.
bool VlmMeshMemoryProvider::isFaceActive( VlmMeshDatasetIndex index, int faceIndex ) const
{
  return index.dataset() >= 0 && index.dataset() < datasetCount( index.group() ) && faceIndex >= 0 && faceIndex < mFaces.size();
}
