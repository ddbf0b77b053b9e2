/*
 * Finds out which columns of a CSV file hold geometry, as WKT or as point coordinates, and keeps
 * them in step with the geometry fields of OGR features. read() gives each column a role from its
 * .csvt type or its name, and assignGeometryFields() numbers the geometry it belongs to.
 * columnsFromGeometry() and geometryFromColumns() then copy values in either direction, and
 * restore() puts the names and types of geometry columns back into the files. Columns are
 * addressed by OGR field index, so fieldDeleted() and fieldAdded() have to follow each change of
 * the fields. With geometry columns present, a text in mRefusal makes the copying fail with that
 * text.
 */
#include "vlmogrcsvcolumns.h"

#include <cpl_conv.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace
{
  // The .csvt beside the CSV file \a path, as GDAL looks for it (the extension replaced).
  QString typesPath( const QString &path )
  {
    const QFileInfo info( path );
    // completeBaseName() drops only the last extension: "a.b.csv" leads to "a.b.csvt".
    const QString stem = info.path() + QLatin1Char( '/' ) + info.completeBaseName();
    const QString lower = stem + QStringLiteral( ".csvt" );
    if ( QFileInfo::exists( lower ) )
      return lower;
    const QString upper = stem + QStringLiteral( ".CSVT" );
    // When neither file exists the lower-case path is returned, and opening it then fails in the
    // caller.
    return QFileInfo::exists( upper ) ? upper : lower;
  }

  // One record of a CSV text split at \a separator outside quotes: each value as written
  // (\a raw, quotes and all) and as read (\a values, without its quotes).
  void splitRecord( const QByteArray &record, char separator, QList<QByteArray> &raw, QStringList &values )
  {
    raw.clear();
    values.clear();
    QByteArray current;
    bool quoted = false;
    int start = 0;
    // The loop runs one step past the end, where a separator is assumed, so the last value is
    // closed by the same branch as the others. "a,b" gives two values, and an empty record gives
    // one empty value.
    for ( int i = 0; i <= record.size(); ++i )
    {
      const char c = i < record.size() ? record.at( i ) : separator;
      if ( c == '"' )
      {
        // A doubled quote inside quotes stands for one quote and does not end the quoting: "a""b"
        // in the file is read as a"b.
        if ( quoted && i + 1 < record.size() && record.at( i + 1 ) == '"' )
        {
          current += '"';
          ++i;
        }
        else
          quoted = !quoted;
        continue;
      }
      // The end of the record closes a value even when its quote was never closed.
      if ( c == separator && ( !quoted || i == record.size() ) )
      {
        raw << record.mid( start, i - start );
        values << QString::fromUtf8( current ).trimmed();
        current.clear();
        start = i + 1;
        continue;
      }
      current += c;
    }
  }

  // \a value as a CSV writer writes it: in quotes when it holds the separator, a quote, a line
  // break or spaces at its ends.
  QByteArray quoted( const QString &value, char separator )
  {
    QByteArray bytes = value.toUtf8();
    if ( !bytes.contains( separator ) && !bytes.contains( '"' ) && !bytes.contains( '\n' ) && !bytes.contains( '\r' )
         && value.trimmed() == value )
      return bytes;
    // Inner quotes are doubled before the outer ones are added, so a"b becomes "a""b", which
    // splitRecord() turns back into a"b.
    bytes.replace( "\"", "\"\"" );
    return '"' + bytes + '"';
  }

  // The first record of \a data (after a byte order mark): where it starts and where its line ends.
  void firstRecord( const QByteArray &data, int &start, int &end )
  {
    start = data.startsWith( "\xEF\xBB\xBF" ) ? 3 : 0;
    bool inQuotes = false;
    end = start;
    // A line break inside quotes belongs to the value. A doubled quote flips the state twice and
    // so leaves it unchanged.
    while ( end < data.size() && ( inQuotes || data.at( end ) != '\n' ) )
    {
      if ( data.at( end ) == '"' )
        inQuotes = !inQuotes;
      ++end;
    }
    // The carriage return stays outside the record, so a rewritten header keeps the file's own
    // line ending. For "a,b\r\n" the record ends at 3.
    if ( end > start && data.at( end - 1 ) == '\r' )
      --end;
  }

  bool readAll( const QString &path, QByteArray &data, QString &error )
  {
    QFile file( path );
    if ( !file.open( QIODevice::ReadOnly ) )
    {
      error = QStringLiteral( "Cannot read %1: %2" ).arg( QFileInfo( path ).fileName(), file.errorString() );
      return false;
    }
    data = file.readAll();
    // readAll() cannot report a failure through its return value, so a partial read shows only in
    // the error state.
    if ( file.error() != QFileDevice::NoError )
    {
      error = QStringLiteral( "Cannot read %1: %2" ).arg( QFileInfo( path ).fileName(), file.errorString() );
      return false;
    }
    return true;
  }

  // Writes \a data over the file \a path (which stays the same file, with its mode and owner).
  bool writeAll( const QString &path, const QByteArray &data, QString &error )
  {
    QFile file( path );
    // Opening for reading and writing does not truncate the file, so resize() has to cut off the
    // old tail when the new data is shorter. The chain stops at the first step that fails.
    bool ok = file.open( QIODevice::ReadWrite ) && file.write( data ) == data.size() && file.resize( data.size() ) && file.flush();
    file.close();
    // The error state is looked at after close(), because closing can fail too.
    ok = ok && file.error() == QFileDevice::NoError;
    if ( !ok )
      error = QStringLiteral( "Cannot write %1: %2" ).arg( QFileInfo( path ).fileName(), file.errorString() );
    return ok;
  }

  // The column types of a .csvt, as GDAL reads them.
  QStringList readTypes( const QString &path, bool &found )
  {
    // This tells a .csvt that cannot be opened from an empty one, which gives a single empty type.
    found = false;
    QFile file( path );
    if ( !file.open( QIODevice::ReadOnly ) )
      return QStringList();
    found = true;
    QByteArray line = file.readLine( 1 << 20 );
    while ( line.endsWith( '\n' ) || line.endsWith( '\r' ) )
      line.chop( 1 );
    QList<QByteArray> raw;
    QStringList values;
    splitRecord( line, ',', raw, values );
    return values;
  }

  QString geometryName( OGRGeometryH g )
  {
    return QString::fromUtf8( OGRGeometryTypeToName( OGR_G_GetGeometryType( g ) ) );
  }
} // namespace

VlmOgrCsvColumns VlmOgrCsvColumns::read( const QString &path, OGRLayerH layer )
{
  VlmOgrCsvColumns columns;
  columns.mFileName = QFileInfo( path ).fileName();
  OGRFeatureDefnH defn = layer ? OGR_L_GetLayerDefn( layer ) : nullptr;
  // Without a layer definition there are no columns, so the later calls find no geometry and do
  // nothing.
  if ( !defn )
    return columns;
  const QStringList types = readTypes( typesPath( path ), columns.mHasTypes );
  for ( int i = 0; i < OGR_FD_GetFieldCount( defn ); ++i )
  {
    OGRFieldDefnH fld = OGR_FD_GetFieldDefn( defn, i );
    const QString name = QString::fromUtf8( OGR_Fld_GetNameRef( fld ) );
    Column column;
    // Types are matched by position. value() gives an empty string when the .csvt is missing or
    // too short, and then only the name can mark a column.
    column.type = types.value( i );
    const QString type = column.type.toLower();
    const bool text = OGR_Fld_GetType( fld ) == OFTString;
    // A "wkt" type is enough by itself, while a name counts only on a text field. The name may be
    // "WKT" in any case or start with "_WKT", as "_WKT_centre" does. Coordinates are recognised by
    // type alone.
    if ( type == QLatin1String( "wkt" )
         || ( text && ( name.compare( QLatin1String( "WKT" ), Qt::CaseInsensitive ) == 0 || name.startsWith( QLatin1String( "_WKT" ), Qt::CaseInsensitive ) ) ) )
      column.role = Wkt;
    else if ( type == QLatin1String( "coordx" ) || type == QLatin1String( "point(x)" ) )
      column.role = X;
    else if ( type == QLatin1String( "coordy" ) || type == QLatin1String( "point(y)" ) )
      column.role = Y;
    else if ( type == QLatin1String( "coordz" ) || type == QLatin1String( "point(z)" ) )
      column.role = Z;
    columns.mColumns << column;
  }
  columns.assignGeometryFields();
  const int found = OGR_FD_GetGeomFieldCount( defn );
  // The columns must account for exactly the geometry fields that the layer reports. One WKT
  // column in a layer with two geometry fields is refused, for instance. A refusal set by the
  // assignment is kept, as it is the more specific one.
  if ( columns.mRefusal.isEmpty() && columns.geometryCount() != found )
    columns.mRefusal = QStringLiteral( "%1 has %2 geometry column(s), of which GDAL's writer keeps %3: no geometry can be written to it" )
                       .arg( columns.mFileName ).arg( found ).arg( columns.geometryCount() );
  return columns;
}

void VlmOgrCsvColumns::assignGeometryFields()
{
  // WKT columns are numbered in column order: for id, WKT, _WKT_b the numbers are -1, 0 and 1,
  // where -1 means no geometry.
  int next = 0;
  // One counter each for x, y and z, indexed by the role's distance from X, so the three roles
  // have to stay consecutive in the enum.
  int coordinates[3] = { 0, 0, 0 };
  for ( Column &column : mColumns )
  {
    column.geometryField = -1;
    if ( column.role == Wkt )
      column.geometryField = next++;
    else if ( column.role != Attribute )
      ++coordinates[column.role - X];
  }
  // Refused are a repeated coordinate role and an x and y pair beside a WKT column. A lone x or y
  // beside WKT is accepted and stays an ordinary attribute.
  if ( coordinates[0] > 1 || coordinates[1] > 1 || coordinates[2] > 1 || ( next > 0 && coordinates[0] && coordinates[1] ) )
  {
    // GDAL's order of such geometries is not known here
    mRefusal = QStringLiteral( "%1 keeps geometries in several sets of columns: no geometry can be written to it" ).arg( mFileName );
    return;
  }
  // a point needs both its x and its y
  if ( coordinates[0] && coordinates[1] )
  {
    // The x, y and z columns share one number, which is 0 here because a pair beside WKT columns
    // was refused above.
    for ( Column &column : mColumns )
      if ( column.role == X || column.role == Y || column.role == Z )
        column.geometryField = next;
  }
}

bool VlmOgrCsvColumns::holdsGeometry() const
{
  return geometryCount() > 0;
}

int VlmOgrCsvColumns::geometryCount() const
{
  int count = 0;
  // The count is the highest number plus one: x, y and z with the number 0 make one geometry, and
  // columns that all have -1 make none.
  for ( const Column &column : mColumns )
    count = std::max( count, column.geometryField + 1 );
  return count;
}

bool VlmOgrCsvColumns::holdsGeometry( int field ) const
{
  return field >= 0 && field < mColumns.size() && mColumns.at( field ).geometryField >= 0;
}

int VlmOgrCsvColumns::coordinateColumn( Role role ) const
{
  // Only a column that belongs to a geometry counts, so an x without a y gives -1.
  for ( int i = 0; i < mColumns.size(); ++i )
    if ( mColumns.at( i ).role == role && mColumns.at( i ).geometryField >= 0 )
      return i;
  return -1;
}

// Copies geometry 0 of the feature into the columns that hold it; the columns of further
// geometries are left alone. Returns false with a message when the columns cannot hold the
// geometry.
bool VlmOgrCsvColumns::columnsFromGeometry( OGRFeatureH f, QString &error ) const
{
  if ( !holdsGeometry() )
    return true;
  if ( !mRefusal.isEmpty() )
  {
    error = mRefusal;
    return false;
  }
  // A feature without geometry fields is treated like one with a null geometry, which sets the
  // columns to null.
  OGRGeometryH g = OGR_F_GetGeomFieldCount( f ) > 0 ? OGR_F_GetGeomFieldRef( f, 0 ) : nullptr;
  for ( int i = 0; i < mColumns.size(); ++i )
  {
    if ( mColumns.at( i ).role != Wkt || mColumns.at( i ).geometryField != 0 )
      continue;
    char *wkt = nullptr;
    if ( !g || OGR_G_ExportToIsoWkt( g, &wkt ) != OGRERR_NONE || !wkt )
      OGR_F_SetFieldNull( f, i );
    else
      OGR_F_SetFieldString( f, i, wkt );
    // The text was allocated by OGR and has to be freed with CPLFree(), which accepts null, so one
    // call serves both branches.
    CPLFree( wkt );
  }
  const int x = coordinateColumn( X ), y = coordinateColumn( Y ), z = coordinateColumn( Z );
  // x and y are assigned together, so having x means that y is there as well. z may still be -1
  // and needs its own test.
  if ( x < 0 || mColumns.at( x ).geometryField != 0 )
    return true;
  OGRFieldDefnH xDefn = OGR_F_GetFieldDefnRef( f, x ), yDefn = OGR_F_GetFieldDefnRef( f, y );
  const QString xName = QString::fromUtf8( OGR_Fld_GetNameRef( xDefn ) ), yName = QString::fromUtf8( OGR_Fld_GetNameRef( yDefn ) );
  if ( !g || OGR_G_IsEmpty( g ) )
  {
    for ( int i : { x, y, z } )
      if ( i >= 0 )
        OGR_F_SetFieldNull( f, i );
    return true;
  }
  // Flattening removes the Z and M parts of the type, so a PointZ gets past this test and is
  // judged by the next one.
  if ( wkbFlatten( OGR_G_GetGeometryType( g ) ) != wkbPoint )
  {
    error = QStringLiteral( "%1 keeps its geometry as the coordinates of a point in the columns \"%2\" and \"%3\": a %4 cannot be written there" )
            .arg( mFileName, xName, yName, geometryName( g ) );
    return false;
  }
  // No role exists for m values, so a measured point is refused in every case, and a 3D point only
  // when there is no z column. For a point with both, the message names the m value.
  if ( ( OGR_G_Is3D( g ) && z < 0 ) || OGR_G_IsMeasured( g ) )
  {
    error = QStringLiteral( "%1 keeps its geometry as the coordinates of a point in the columns \"%2\" and \"%3\", without a column for its %4: "
                            "the point %5 cannot be written there" )
            .arg( mFileName, xName, yName, OGR_G_IsMeasured( g ) ? QStringLiteral( "m value" ) : QStringLiteral( "z coordinate" ), geometryName( g ) );
    return false;
  }
  // The checks come before the first write, so a refused geometry leaves the coordinate fields as
  // they were.
  OGR_F_SetFieldDouble( f, x, OGR_G_GetX( g, 0 ) );
  OGR_F_SetFieldDouble( f, y, OGR_G_GetY( g, 0 ) );
  if ( z >= 0 )
  {
    // A 2D point sets z to null rather than 0, so that it is read back as 2D.
    if ( OGR_G_Is3D( g ) )
      OGR_F_SetFieldDouble( f, z, OGR_G_GetZ( g, 0 ) );
    else
      OGR_F_SetFieldNull( f, z );
  }
  return true;
}

// Tells why a value cannot be stored in a column; an empty string means that it can. Coordinate
// columns take any value unless the whole layout is refused.
QString VlmOgrCsvColumns::valueRefusal( int field, const QString &fieldName, const char *value ) const
{
  if ( !holdsGeometry( field ) )
    return QString();
  if ( !mRefusal.isEmpty() )
    return mRefusal;
  // Null and blank text pass, because they stand for no geometry.
  if ( mColumns.at( field ).role != Wkt || !value || QByteArray( value ).trimmed().isEmpty() )
    return QString();
  // OGR moves the pointer it is given along the text, so it gets a copy and the start remains for
  // the message below.
  const char *text = value;
  OGRGeometryH g = nullptr;
  if ( OGR_G_CreateFromWkt( const_cast<char **>( &text ), nullptr, &g ) == OGRERR_NONE && g )
  {
    OGR_G_DestroyGeometry( g );
    return QString();
  }
  QString shown = QString::fromUtf8( value );
  // Long text is cut to 57 characters plus three dots, 60 in all.
  if ( shown.size() > 60 )
    shown = shown.left( 57 ) + QStringLiteral( "..." );
  return QStringLiteral( "Field \"%1\" holds the geometry of %2 as WKT: \"%3\" is no geometry in WKT" ).arg( fieldName, mFileName, shown );
}

// Sets the feature's geometries from its columns, the reverse of columnsFromGeometry(). With first
// false, geometry 0 is left alone and only WKT columns of further geometries are read.
bool VlmOgrCsvColumns::geometryFromColumns( OGRFeatureH f, bool first, QString &error ) const
{
  if ( !holdsGeometry() )
    return true;
  if ( !mRefusal.isEmpty() )
  {
    error = mRefusal;
    return false;
  }
  for ( int i = 0; i < mColumns.size(); ++i )
  {
    const Column &column = mColumns.at( i );
    if ( column.role != Wkt || ( column.geometryField == 0 && !first ) || column.geometryField >= OGR_F_GetGeomFieldCount( f ) )
      continue;
    const char *value = OGR_F_IsFieldSetAndNotNull( f, i ) ? OGR_F_GetFieldAsString( f, i ) : nullptr;
    // The same test as for a single value, so a bad text is reported here before the geometry is
    // built from it below.
    const QString refused = valueRefusal( i, QString::fromUtf8( OGR_Fld_GetNameRef( OGR_F_GetFieldDefnRef( f, i ) ) ), value );
    if ( !refused.isEmpty() )
    {
      error = refused;
      return false;
    }
    OGRGeometryH g = nullptr;
    if ( value && !QByteArray( value ).trimmed().isEmpty() )
    {
      const char *text = value;
      OGR_G_CreateFromWkt( const_cast<char **>( &text ), nullptr, &g );
    }
    // The feature takes ownership of the geometry, so it is not destroyed here. A null one clears
    // the field.
    OGR_F_SetGeomFieldDirectly( f, column.geometryField, g );
  }
  const int x = coordinateColumn( X ), y = coordinateColumn( Y ), z = coordinateColumn( Z );
  if ( !first || x < 0 || mColumns.at( x ).geometryField != 0 || OGR_F_GetGeomFieldCount( f ) == 0 )
    return true;
  // a point where both coordinates are given, as a reader of the file finds it
  OGRGeometryH g = nullptr;
  if ( OGR_F_IsFieldSetAndNotNull( f, x ) && OGR_F_IsFieldSetAndNotNull( f, y ) )
  {
    g = OGR_G_CreateGeometry( wkbPoint );
    // Without a z value the point is made 2D, not 3D with a z of 0.
    if ( z >= 0 && OGR_F_IsFieldSetAndNotNull( f, z ) )
      OGR_G_SetPoint( g, 0, OGR_F_GetFieldAsDouble( f, x ), OGR_F_GetFieldAsDouble( f, y ), OGR_F_GetFieldAsDouble( f, z ) );
    else
      OGR_G_SetPoint_2D( g, 0, OGR_F_GetFieldAsDouble( f, x ), OGR_F_GetFieldAsDouble( f, y ) );
  }
  // With either coordinate missing the geometry is still null here, and the old one is cleared.
  OGR_F_SetGeomFieldDirectly( f, 0, g );
  return true;
}

void VlmOgrCsvColumns::fieldDeleted( int index )
{
  if ( index < 0 || index >= mColumns.size() )
    return;
  mColumns.removeAt( index );
  // The numbers depend on the remaining columns: with the first of two WKT columns gone, the
  // second moves from 1 to 0, and an x that loses its y becomes an ordinary attribute.
  assignGeometryFields();
}

void VlmOgrCsvColumns::fieldAdded()
{
  // The new column goes last, so the earlier ones keep their indexes.
  mColumns << Column();
}

// Puts the names of geometry columns, and their types if a .csvt was found by read(), back into
// the files at the given path. The names are matched to the columns by position.
bool VlmOgrCsvColumns::restore( const QString &path, const QStringList &names, QString &error ) const
{
  if ( !holdsGeometry() )
    return true;
  const QString fileName = QFileInfo( path ).fileName();
  if ( names.size() != mColumns.size() )
  {
    error = QStringLiteral( "The columns of %1 are not known: %2 fields for %3 columns" ).arg( fileName ).arg( names.size() ).arg( mColumns.size() );
    return false;
  }
  QByteArray data;
  if ( !readAll( path, data, error ) )
    return false;
  int start = 0, end = 0;
  firstRecord( data, start, end );
  const QByteArray header = data.mid( start, end - start );
  // the separator that splits the header into the columns (GDAL keeps the file's own)
  char separator = 0;
  QList<QByteArray> raw;
  QStringList written;
  for ( char candidate : { ',', ';', '\t', ' ' } )
  {
    // The first candidate that gives the expected number of values wins: "a;b;c" for three names
    // gives one value with a comma and three with a semicolon.
    splitRecord( header, candidate, raw, written );
    if ( written.size() == names.size() )
    {
      separator = candidate;
      break;
    }
  }
  if ( !separator )
  {
    error = QStringLiteral( "The written %1 does not have the %2 columns of the layer" ).arg( fileName ).arg( names.size() );
    return false;
  }
  bool renamed = false;
  for ( int i = 0; i < mColumns.size(); ++i )
  {
    // The names are compared without quotes, but only the raw text of a changed geometry column is
    // replaced, so other header values keep their exact bytes.
    if ( mColumns.at( i ).geometryField >= 0 && written.at( i ) != names.at( i ) )
    {
      raw[i] = quoted( names.at( i ), separator );
      renamed = true;
    }
  }
  if ( renamed )
  {
    QByteArray joined;
    for ( int i = 0; i < raw.size(); ++i )
      joined += ( i ? QByteArray( 1, separator ) : QByteArray() ) + raw.at( i );
    // The byte order mark before the header and everything from its line break on are carried over
    // unchanged.
    if ( !writeAll( path, data.left( start ) + joined + data.mid( end ), error ) )
      return false;
  }
  // The header may already be rewritten at this point, so a failure further down does not mean
  // that the CSV is unchanged.
  if ( !mHasTypes )
    return true;
  const QString csvt = typesPath( path );
  QByteArray types;
  if ( !readAll( csvt, types, error ) )
    return false;
  // Trailing line breaks are kept out of the last type and put back when writing: for
  // "String,WKT\n" the types end at 10 of 11 bytes.
  int typesEnd = types.size();
  while ( typesEnd > 0 && ( types.at( typesEnd - 1 ) == '\n' || types.at( typesEnd - 1 ) == '\r' ) )
    --typesEnd;
  QList<QByteArray> rawTypes;
  QStringList typeValues;
  splitRecord( types.left( typesEnd ), ',', rawTypes, typeValues );
  if ( rawTypes.size() != mColumns.size() )
  {
    error = QStringLiteral( "The written %1 lists %2 column types for the %3 columns of %4" )
            .arg( QFileInfo( csvt ).fileName() ).arg( rawTypes.size() ).arg( mColumns.size() ).arg( fileName );
    return false;
  }
  bool retyped = false;
  for ( int i = 0; i < mColumns.size(); ++i )
  {
    const Column &column = mColumns.at( i );
    // Case differences do not count, so "wkt" for a recorded "WKT" causes no rewrite. Columns
    // recorded without a type keep what was written.
    if ( column.geometryField >= 0 && !column.type.isEmpty() && typeValues.at( i ).compare( column.type, Qt::CaseInsensitive ) != 0 )
    {
      rawTypes[i] = column.type.toUtf8();
      retyped = true;
    }
  }
  if ( !retyped )
    return true;
  QByteArray joined;
  for ( int i = 0; i < rawTypes.size(); ++i )
    joined += ( i ? QByteArray( 1, ',' ) : QByteArray() ) + rawTypes.at( i );
  return writeAll( csvt, joined + types.mid( typesEnd ), error );
}
