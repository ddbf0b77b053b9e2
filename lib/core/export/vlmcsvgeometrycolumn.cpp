#include "vlmcsvgeometrycolumn.h"
#include "vlmgdalfailures.h"
#include "vlmstagedoutput.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi_error.h>
#include <ogr_srs_api.h>

#include <cerrno>
#include <cstring>

namespace
{
  char **toCsl( const QStringList &list )
  {
    char **out = nullptr;
    for ( const QString &s : list )
      out = CSLAddString( out, s.toUtf8().constData() );
    return out;
  }

  QByteArray isoWkb( OGRGeometryH g )
  {
    QByteArray bytes( static_cast<int>( OGR_G_WkbSizeEx( g ) ), Qt::Uninitialized );
    OGR_G_ExportToIsoWkb( g, wkbNDR, reinterpret_cast<unsigned char *>( bytes.data() ) );
    return bytes;
  }

  //! Keeps GDAL quiet for as long as it lives (its failures are reported as results here).
  struct Quiet
  {
    Quiet() { CPLPushErrorHandler( CPLQuietErrorHandler ); }
    ~Quiet() { CPLPopErrorHandler(); }
    Quiet( const Quiet & ) = delete;
    Quiet &operator=( const Quiet & ) = delete;
  };
}

VlmCsvGeometryColumn::Kept::Kept() = default;
VlmCsvGeometryColumn::Kept::~Kept() = default;

VlmCsvGeometryColumn::VlmCsvGeometryColumn( int field, const QString &fieldName )
  : mField( field )
  , mFieldName( fieldName )
{
}

VlmCsvGeometryColumn::~VlmCsvGeometryColumn()
{
  if ( mSrs )
    OSRRelease( mSrs );
}

bool VlmCsvGeometryColumn::readText( const QString &text, OGRGeometryH &geometry )
{
  geometry = nullptr;
  QByteArray wkt = text.toUtf8();
  char *at = wkt.data();
  OGRGeometryH read = nullptr;
  Quiet quiet;
  if ( OGR_G_CreateFromWkt( &at, nullptr, &read ) != OGRERR_NONE || !read )
  {
    if ( read )
      OGR_G_DestroyGeometry( read );
    return false;
  }
  // (a geometry followed by other text is no geometry either)
  if ( !QByteArray( at ).trimmed().isEmpty() )
  {
    OGR_G_DestroyGeometry( read );
    return false;
  }
  geometry = read;
  return true;
}

bool VlmCsvGeometryColumn::sameGeometry( OGRGeometryH text, OGRGeometryH written )
{
  if ( !text || !written )
    return false;
  const OGRwkbGeometryType textType = OGR_G_GetGeometryType( text );
  const OGRwkbGeometryType writtenType = OGR_G_GetGeometryType( written );
  if ( textType == writtenType )
    return ( OGR_G_IsEmpty( text ) && OGR_G_IsEmpty( written ) ) || isoWkb( text ) == isoWkb( written );
  // a single geometry promoted to the layer's multi type (with its dimensions): the multi of
  // that one part, or the empty multi of an empty one
  const bool single = !OGR_GT_IsSubClassOf( textType, wkbGeometryCollection );
  if ( !single || OGR_GT_GetCollection( textType ) != writtenType )
    return false;
  const int parts = OGR_G_GetGeometryCount( written );
  if ( OGR_G_IsEmpty( written ) )
    return OGR_G_IsEmpty( text );
  if ( parts != 1 )
    return false;
  OGRGeometryH part = OGR_G_GetGeometryRef( written, 0 );
  return part && OGR_G_GetGeometryType( part ) == textType && isoWkb( part ) == isoWkb( text );
}

QString VlmCsvGeometryColumn::lost( const QString &text, const QString &why ) const
{
  return QStringLiteral( "the text '%1' of field %2 would be lost: the column WKT of a CSV file holds the feature's geometry, %3" )
         .arg( text.left( 80 ), mFieldName, why );
}

void VlmCsvGeometryColumn::setKeeping( const QString &target, GDALDriverH driver, const QStringList &datasetOptions, const QStringList &layerOptions,
                                       const QString &layerName, OGRSpatialReferenceH srs, OGRwkbGeometryType type, const QString &columnName, int column )
{
  if ( mSrs )
    OSRRelease( mSrs );
  mSrs = srs ? OSRClone( srs ) : nullptr;
  mTarget = target;
  mDriver = driver;
  mDatasetOptions = datasetOptions;
  mLayerOptions = layerOptions;
  mLayerName = layerName;
  mType = type;
  mColumnName = columnName;
  mColumn = column;
  mCanKeep = driver && column >= 0 && !target.isEmpty();
}

bool VlmCsvGeometryColumn::keep( OGRLayerH firstLayer, const QString &firstName, long long rows, Kept &kept, QString &error, bool *fileFailure ) const
{
  if ( !mCanKeep || !firstLayer )
  {
    error = QStringLiteral( "the output is not written beside its target" );
    return false;
  }
  if ( fileFailure )
    *fileFailure = false;
  const QString again = QStringLiteral( " (the file was being written again with a column %1 for the text of field %2%3)" );
  Kept made;
  made.staged.reset( new VlmStagedOutput );
  made.writtenName = made.staged->stage( mTarget );
  if ( made.writtenName.isEmpty() )
  {
    // (the staging folder of the second data set could not be made)
    error = made.staged->error() + again.arg( mColumnName, mFieldName, QString() );
    if ( fileFailure )
      *fileFailure = true;
    return false;
  }
  made.staged->replacesFilesOf( mTarget );

  Quiet quiet;
  auto fail = [&]( const QString &why ) {
    if ( made.ds )
      GDALClose( made.ds );
    made.ds = nullptr;
    error = why;
    return false; // (the staged files go with made)
  };
  // A file that could not be made, written or read (a full disk, an I/O error) is told as the
  // system says it, in the writer's form for such failures: GDAL's message, else the virtual
  // file layer's, else errno's (the CSV driver fails a row that it could not write without a
  // message of its own). It is no fault of the text.
  const QString staging = QFileInfo( made.writtenName ).absolutePath();
  auto before = [] {
    CPLErrorReset();
    VSIErrorReset();
    errno = 0;
  };
  auto failFile = [&]( const QString &verb, const QString &at ) {
    const int systemError = errno;
    QString reason = QString::fromUtf8( CPLGetLastErrorMsg() ).trimmed();
    if ( reason.isEmpty() )
      reason = VlmGdalFailures::systemReason( systemError );
    if ( reason.isEmpty() )
      reason = QStringLiteral( "the %1 driver gave no reason" ).arg( QString::fromUtf8( GDALGetDriverShortName( mDriver ) ) );
    // (GDAL names the files as written, staged)
    reason.replace( made.writtenName, mTarget ).replace( staging, QFileInfo( mTarget ).absolutePath() );
    reason.replace( firstName, mTarget ).replace( QFileInfo( firstName ).absolutePath(), QFileInfo( mTarget ).absolutePath() );
    reason.replace( QLatin1Char( '\n' ), QLatin1Char( ' ' ) );
    if ( fileFailure )
      *fileFailure = true;
    return fail( QStringLiteral( "%1 %2: %3" ).arg( verb, QDir::toNativeSeparators( mTarget ), reason ) + again.arg( mColumnName, mFieldName, at ) );
  };
  const QString cannotWrite = QStringLiteral( "Cannot write" );
  char **dso = toCsl( mDatasetOptions );
  before();
  made.ds = GDALCreate( mDriver, made.writtenName.toUtf8().constData(), 0, 0, 0, GDT_Unknown, dso );
  CSLDestroy( dso );
  if ( !made.ds )
    return failFile( cannotWrite, QString() );
  char **lo = toCsl( mLayerOptions );
  before();
  made.layer = GDALDatasetCreateLayer( made.ds, mLayerName.toUtf8().constData(), mSrs, mType, lo );
  CSLDestroy( lo );
  if ( !made.layer )
    return failFile( cannotWrite, QString() );

  // the first data set's fields, with the text's column in its place among them
  OGRFeatureDefnH firstDefn = OGR_L_GetLayerDefn( firstLayer );
  const int fields = OGR_FD_GetFieldCount( firstDefn );
  for ( int i = 0; i <= fields; ++i )
  {
    if ( i == mColumn )
    {
      OGRFieldDefnH fd = OGR_Fld_Create( mColumnName.toUtf8().constData(), OFTString );
      const bool created = OGR_L_CreateField( made.layer, fd, TRUE ) == OGRERR_NONE;
      OGR_Fld_Destroy( fd );
      if ( !created )
        return fail( QStringLiteral( "the column %1 could not be made" ).arg( mColumnName ) );
    }
    if ( i < fields )
    {
      made.fieldMap << i + ( i >= mColumn ? 1 : 0 );
      if ( OGR_L_CreateField( made.layer, OGR_FD_GetFieldDefn( firstDefn, i ), TRUE ) != OGRERR_NONE )
        return fail( QStringLiteral( "the column %1 could not be made" ).arg( QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( firstDefn, i ) ) ) ) );
    }
  }
  OGRFeatureDefnH keptDefn = OGR_L_GetLayerDefn( made.layer );
  if ( OGR_FD_GetFieldCount( keptDefn ) != fields + 1 )
    return fail( QStringLiteral( "the driver did not make the column %1" ).arg( mColumnName ) );

  if ( rows > 0 )
  {
    // the rows written so far, as OGR reads them back from the first data set: the geometry
    // column (first among the file's columns) is read as the geometry and as the field WKT,
    // whose text goes into the new column; an empty value is read as none, which the driver
    // writes as it wrote it (it writes an empty text and none alike)
    before();
    if ( OGR_L_SyncToDisk( firstLayer ) != OGRERR_NONE )
      return failFile( cannotWrite, QString() );
    const char *const drivers[] = { "CSV", nullptr };
    const char *const openOptions[] = { "EMPTY_STRING_AS_NULL=YES", "KEEP_GEOM_COLUMNS=YES", nullptr };
    before();
    GDALDatasetH back = GDALOpenEx( firstName.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, openOptions, nullptr );
    if ( !back )
      back = GDALOpenEx( ( QStringLiteral( "CSV:" ) + firstName ).toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, openOptions, nullptr );
    if ( !back )
      return failFile( QStringLiteral( "Cannot read" ), QString() );
    OGRLayerH backLayer = GDALDatasetGetLayerCount( back ) == 1 ? GDALDatasetGetLayer( back, 0 ) : nullptr;
    auto closeBack = [&back] { if ( back ) GDALClose( back ); back = nullptr; };
    if ( !backLayer )
    {
      closeBack();
      return fail( QStringLiteral( "the rows written could not be read back" ) );
    }
    // the columns read back are the geometry's and then the first data set's, in its order
    OGRFeatureDefnH backDefn = OGR_L_GetLayerDefn( backLayer );
    bool columnsAgree = OGR_FD_GetFieldCount( backDefn ) == fields + 1
                        && QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( backDefn, 0 ) ) ).compare( QLatin1String( "WKT" ), Qt::CaseInsensitive ) == 0;
    QVector<int> backMap;
    backMap << mColumn;
    for ( int i = 0; columnsAgree && i < fields; ++i )
    {
      columnsAgree = qstrcmp( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( backDefn, i + 1 ) ), OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( firstDefn, i ) ) ) == 0;
      backMap << made.fieldMap.at( i );
    }
    if ( !columnsAgree )
    {
      closeBack();
      return fail( QStringLiteral( "the columns read back are not those written" ) );
    }
    long long copied = 0;
    OGR_L_ResetReading( backLayer );
    while ( OGRFeatureH row = OGR_L_GetNextFeature( backLayer ) )
    {
      OGRFeatureH out = OGR_F_Create( keptDefn );
      const bool set = OGR_F_SetFromWithMap( out, row, TRUE, backMap.constData() ) == OGRERR_NONE;
      OGR_F_Destroy( row );
      if ( !set )
      {
        OGR_F_Destroy( out );
        closeBack();
        return fail( QStringLiteral( "row %1 read back does not fit the columns written" ).arg( copied + 1 ) );
      }
      before();
      const bool written = OGR_L_CreateFeature( made.layer, out ) == OGRERR_NONE;
      if ( !written )
      {
        // (what the system said, before anything else can change it)
        const int systemError = errno;
        OGR_F_Destroy( out );
        closeBack();
        errno = systemError;
        return failFile( cannotWrite, QStringLiteral( ", at row %1 of the %2 written so far" ).arg( copied + 1 ).arg( rows ) );
      }
      OGR_F_Destroy( out );
      ++copied;
    }
    closeBack();
    if ( copied != rows )
      return fail( QStringLiteral( "%1 of the %2 rows written were read back" ).arg( copied ).arg( rows ) );
  }
  kept = std::move( made );
  return true;
}

OGRFeatureH VlmCsvGeometryColumn::keptRow( const Kept &kept, OGRFeatureH of, const QString &text ) const
{
  OGRFeatureH row = OGR_F_Create( OGR_L_GetLayerDefn( kept.layer ) );
  OGR_F_SetFromWithMap( row, of, TRUE, kept.fieldMap.constData() );
  if ( text.isEmpty() )
    OGR_F_SetFieldNull( row, mColumn );
  else
    OGR_F_SetFieldString( row, mColumn, text.toUtf8().constData() );
  return row;
}
