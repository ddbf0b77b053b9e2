/*
 * Turns the byte stream of a GPS device into updates of one accumulated mLastGPSInformation.
 * parseData() appends what was read to mStringBuffer, and processStringBuffer() cuts out complete
 * lines, picks a handler by sentence type and keeps an unfinished tail for the next read. The
 * handlers share the field splitter and number parsers above them, and a field that is empty or
 * unreadable mostly leaves the earlier value in place, so sentences of different types complete
 * each other. Each handler reports through mLastSentenceValid whether its sentence was well
 * formed, and one valid sentence in a read is enough for a single stateChanged signal.
 */
#include "vlmnmeaconnection.h"

#include <QIODevice>
#include <QStringList>

#include <cmath>

namespace
{
  // The fields of one sentence, without the leading "$", the talker and the checksum.
  // Returns false when the text is no well-formed sentence or its checksum is wrong.
  bool splitSentence( const char *data, int len, QList<QByteArray> &fields )
  {
    if ( !data || len <= 0 )
      return false;
    QByteArray s( data, len );
    s = s.trimmed();
    if ( s.size() < 7 || s.at( 0 ) != '$' )
      return false;

    const int star = s.indexOf( '*' );
    // The body lies between "$" and "*", both excluded; a length of -1 takes the rest when there
    // is no star. For "$GPGGA*" the star is at 6, so five characters remain.
    QByteArray body = s.mid( 1, star < 0 ? -1 : star - 1 );
    // The checksum is optional: a sentence without "*" is accepted, but once a star is present two
    // hexadecimal digits must follow and equal the XOR of all body bytes.
    if ( star >= 0 )
    {
      const QByteArray checksumText = s.mid( star + 1, 2 );
      bool ok = false;
      const int expected = checksumText.toInt( &ok, 16 );
      if ( !ok || checksumText.size() != 2 )
        return false;
      int sum = 0;
      for ( const char c : qAsConst( body ) )
        sum ^= static_cast<unsigned char>( c );
      if ( sum != expected )
        return false;
    }
    for ( const char c : qAsConst( body ) )
    {
      const unsigned char u = static_cast<unsigned char>( c );
      if ( u < 0x20 || u > 0x7e )
        return false;
    }
    // Field 0 keeps talker and type together, such as "GPGGA", so the data fields start at index 1
    // in every handler.
    fields = body.split( ',' );
    return fields.size() >= 1 && fields.at( 0 ).size() >= 5;
  }

  // ddmm.mmmm (or dddmm.mmmm) and hemisphere to decimal degrees.
  bool parseCoordinate( const QByteArray &value, const QByteArray &hemisphere, double &result )
  {
    if ( value.isEmpty() )
      return false;
    bool ok = false;
    const double raw = value.toDouble( &ok );
    if ( !ok || raw < 0 )
      return false;
    // Degrees and minutes share one number: 4807.038 gives 48 degrees and 7.038 minutes, hence 48
    // + 7.038 / 60 = 48.1173. A value such as 4875 is refused because 75 is no minute count.
    const double degrees = std::floor( raw / 100.0 );
    const double minutes = raw - degrees * 100.0;
    if ( minutes >= 60.0 )
      return false;
    double v = degrees + minutes / 60.0;
    if ( hemisphere == "S" || hemisphere == "W" )
      v = -v;
    else if ( hemisphere != "N" && hemisphere != "E" )
      return false;
    // The result is written only on success, so a caller's variable stays unset after a false
    // return and must not be read.
    result = v;
    return true;
  }

  bool parseTime( const QByteArray &value, QTime &time )
  {
    if ( value.size() < 6 )
      return false;
    bool okH, okM, okS;
    const int h = value.left( 2 ).toInt( &okH );
    const int m = value.mid( 2, 2 ).toInt( &okM );
    const double s = value.mid( 4 ).toDouble( &okS );
    if ( !okH || !okM || !okS )
      return false;
    // The seconds may carry a fraction: 123519.25 becomes 12:35:19 and 250 ms. A fraction like
    // .9996 rounds to 1000 ms, which QTime would reject, hence the cap at 999.
    const int wholeS = static_cast<int>( s );
    const int ms = static_cast<int>( std::lround( ( s - wholeS ) * 1000.0 ) );
    const QTime t( h, m, wholeS, std::min( ms, 999 ) );
    if ( !t.isValid() )
      return false;
    time = t;
    return true;
  }

  QList<QByteArray> fieldsOf( const char *data, int len, bool &ok )
  {
    // Padding to 20 fields lets the handlers index without size checks; the highest index they use
    // is 19, the last signal field of a full GSV sentence. After a failed split there is no
    // padding, so ok must be tested first.
    QList<QByteArray> fields;
    ok = splitSentence( data, len, fields );
    // Absent trailing fields read as empty.
    while ( ok && fields.size() < 20 )
      fields << QByteArray();
    return fields;
  }

  // Callers pass the current value as fallback to keep it when a field is empty, or ask for ok
  // when they must tell an empty field from a real zero.
  double toDouble( const QByteArray &v, double fallback, bool *ok = nullptr )
  {
    bool good = false;
    const double d = v.toDouble( &good );
    if ( ok )
      *ok = good;
    return good && std::isfinite( d ) ? d : fallback;
  }

  int toInt( const QByteArray &v, int fallback )
  {
    bool good = false;
    const int i = v.toInt( &good );
    return good ? i : fallback;
  }
}

VlmNmeaConnection::VlmNmeaConnection( QIODevice *device )
  : VlmGpsConnection( device )
{
}

void VlmNmeaConnection::parseData()
{
  if ( !mSource )
    return;

  const qint64 available = mSource->bytesAvailable();
  const QByteArray data = available > 0 ? mSource->read( available ) : mSource->readAll();
  if ( data.isEmpty() )
    return;

  // A connection that has already delivered valid GPS data is not set back to the weaker state by
  // further raw bytes.
  if ( mStatus != GPSDataReceived )
    mStatus = DataReceived;

  // Text that is not ASCII cannot be NMEA; it is dropped with the line it is in.
  mStringBuffer.append( QString::fromLatin1( data.constData(), data.size() ) );
  // A buffer without line ends keeps growing only up to a bound: a device that sends no
  // sentences must not fill the memory.
  if ( mStringBuffer.size() > 65536 && !mStringBuffer.contains( QLatin1Char( '\n' ) ) )
    mStringBuffer.clear();
  processStringBuffer();
}

void VlmNmeaConnection::processStringBuffer()
{
  // Lines are consumed from a moving position and the buffer is shortened once at the end.
  int pos = 0;
  bool gpsData = false;
  const int size = mStringBuffer.size();
  while ( pos < size )
  {
    // Without a line end the sentence is still arriving; it stays in the buffer and is completed
    // by a later read.
    const int lineEnd = mStringBuffer.indexOf( QLatin1Char( '\n' ), pos );
    if ( lineEnd < 0 )
      break;
    int sentenceEnd = lineEnd;
    if ( sentenceEnd > pos && mStringBuffer.at( sentenceEnd - 1 ) == QLatin1Char( '\r' ) )
      --sentenceEnd;

    // Searching backwards finds the last "$" of the line, so noise or a cut-off sentence before it
    // is dropped: "$GPG$GPRMC,..." is read from the second "$".
    const int dollarIndex = mStringBuffer.lastIndexOf( QLatin1Char( '$' ), sentenceEnd - 1 );
    // A match before pos belongs to an earlier line. The minimum of six characters guarantees that
    // the type can be cut out, and also rejects the odd match found when sentenceEnd is 0 and the
    // search start of -1 means the end of the buffer.
    if ( dollarIndex >= pos && sentenceEnd - dollarIndex >= 6 )
    {
      const QString substring = mStringBuffer.mid( dollarIndex, sentenceEnd - dollarIndex );
      const QByteArray ascii = substring.toLatin1();
      // Skipping "$" and the two talker characters makes "$GPGGA" and "$GNGGA" both yield "GGA".
      const QByteArray kind = ascii.mid( 3, 3 );
      const char *d = ascii.constData();
      const int len = ascii.length();

      mLastSentenceValid = false;
      if ( kind == "GGA" || kind == "RMC" || kind == "GSV" || kind == "VTG" || kind == "GSA" )
      {
        if ( kind == "GGA" )
          processGgaSentence( d, len );
        else if ( kind == "RMC" )
          processRmcSentence( d, len );
        else if ( kind == "GSV" )
          processGsvSentence( d, len );
        else if ( kind == "VTG" )
          processVtgSentence( d, len );
        else
          processGsaSentence( d, len );
        gpsData = gpsData || mLastSentenceValid;
      }
      // Listeners get every sentence candidate, including types not evaluated here and those whose
      // checksum failed.
      emit nmeaSentenceReceived( substring );
    }
    pos = lineEnd + 1;
  }
  mStringBuffer.remove( 0, pos );

  // One state change for all the sentences of a read.
  if ( gpsData )
  {
    mStatus = GPSDataReceived;
    emit stateChanged( mLastGPSInformation );
  }
}

void VlmNmeaConnection::processGgaSentence( const char *data, int len )
{
  bool ok = false;
  const QList<QByteArray> f = fieldsOf( data, len, ok );
  mLastSentenceValid = ok;
  if ( !ok )
    return;
  // $--GGA,time,lat,N,lon,E,quality,satellites,hdop,altitude,M,separation,M,age,station
  QTime time;
  if ( parseTime( f.at( 1 ), time ) )
  {
    // GGA carries a time but no date, so the date of an earlier RMC sentence is reused; until one
    // has arrived the time is ignored.
    QDate date = mLastGPSInformation.utcDateTime.date();
    if ( date.isValid() )
      mLastGPSInformation.utcDateTime = QDateTime( date, time, Qt::UTC );
  }
  double lat, lon;
  // Latitude and longitude are stored only as a pair, so a half-readable position never mixes with
  // the previous one.
  if ( parseCoordinate( f.at( 2 ), f.at( 3 ), lat ) && parseCoordinate( f.at( 4 ), f.at( 5 ), lon ) )
  {
    mLastGPSInformation.latitude = lat;
    mLastGPSInformation.longitude = lon;
  }
  mLastGPSInformation.quality = toInt( f.at( 6 ), mLastGPSInformation.quality );
  mLastGPSInformation.satellitesUsed = toInt( f.at( 7 ), mLastGPSInformation.satellitesUsed );
  mLastGPSInformation.hdop = toDouble( f.at( 8 ), mLastGPSInformation.hdop );
  mLastGPSInformation.elevation = toDouble( f.at( 9 ), mLastGPSInformation.elevation );
}

void VlmNmeaConnection::processRmcSentence( const char *data, int len )
{
  bool ok = false;
  const QList<QByteArray> f = fieldsOf( data, len, ok );
  mLastSentenceValid = ok;
  if ( !ok )
    return;
  // $--RMC,time,status,lat,N,lon,E,speed(knots),course,date(ddmmyy),variation,E,mode
  if ( f.at( 2 ).size() == 1 )
    mLastGPSInformation.status = QChar::fromLatin1( f.at( 2 ).at( 0 ) );

  double lat, lon;
  if ( parseCoordinate( f.at( 3 ), f.at( 4 ), lat ) && parseCoordinate( f.at( 5 ), f.at( 6 ), lon ) )
  {
    mLastGPSInformation.latitude = lat;
    mLastGPSInformation.longitude = lon;
  }
  // An empty speed field keeps the old speed, while a reported 0 is stored. Knots become km/h, the
  // unit VTG also delivers: 10 knots are 18.52.
  bool speedOk = false;
  const double knots = toDouble( f.at( 7 ), 0, &speedOk );
  if ( speedOk )
    mLastGPSInformation.speed = knots * 1.852;
  mLastGPSInformation.direction = toDouble( f.at( 8 ), mLastGPSInformation.direction );

  QTime time;
  const QByteArray dateText = f.at( 9 );
  if ( parseTime( f.at( 1 ), time ) && dateText.size() == 6 )
  {
    const int day = dateText.left( 2 ).toInt();
    const int month = dateText.mid( 2, 2 ).toInt();
    // Two-digit years: receivers of the last century report 80 to 99.
    const int yy = dateText.mid( 4, 2 ).toInt();
    // 79 maps to 2079 and 80 to 1980.
    const int year = yy < 80 ? 2000 + yy : 1900 + yy;
    const QDate date( year, month, day );
    if ( date.isValid() )
      mLastGPSInformation.utcDateTime = QDateTime( date, time, Qt::UTC );
  }
}

void VlmNmeaConnection::processGsvSentence( const char *data, int len )
{
  bool ok = false;
  const QList<QByteArray> f = fieldsOf( data, len, ok );
  mLastSentenceValid = ok;
  if ( !ok )
    return;
  // $--GSV,total messages,message number,satellites in view,{prn,elevation,azimuth,snr}x4
  bool okTotal, okNumber;
  const int total = f.at( 1 ).toInt( &okTotal );
  const int number = f.at( 2 ).toInt( &okNumber );
  // Messages are numbered from 1 to total; other numbering is ignored, though the sentence still
  // counts as valid.
  if ( !okTotal || !okNumber || number < 1 || number > total )
    return;

  // The first message of a group starts a fresh list. Collecting it apart leaves the published
  // satellitesInView unchanged until the last message arrives.
  if ( number == 1 )
  {
    mPendingSatellites.clear();
    mLastGPSInformation.satInfoComplete = false;
  }

  for ( int i = 4; i + 3 < f.size(); i += 4 )
  {
    if ( f.at( i ).isEmpty() )
      continue;
    bool okId = false;
    const int id = f.at( i ).toInt( &okId );
    if ( !okId )
      continue;
    VlmSatelliteInfo sat{};
    sat.id = id;
    sat.elevation = toInt( f.at( i + 1 ), 0 );
    sat.azimuth = toInt( f.at( i + 2 ), 0 );
    // -1 marks a satellite without a signal value, distinct from a reported 0.
    sat.signal = toInt( f.at( i + 3 ), -1 );
    // The flag comes from the latest GSA sentence; processGsaSentence() refreshes it for
    // satellites already published, so either order of the two types works.
    sat.inUse = mLastGPSInformation.satPrn.contains( id );
    mPendingSatellites.append( sat );
  }

  if ( number == total )
  {
    mLastGPSInformation.satellitesInView = mPendingSatellites;
    mLastGPSInformation.satInfoComplete = true;
    mPendingSatellites.clear();
  }
}

void VlmNmeaConnection::processVtgSentence( const char *data, int len )
{
  bool ok = false;
  const QList<QByteArray> f = fieldsOf( data, len, ok );
  mLastSentenceValid = ok;
  if ( !ok )
    return;
  // $--VTG,course,T,course magnetic,M,speed,N,speed,K,mode
  mLastGPSInformation.direction = toDouble( f.at( 1 ), mLastGPSInformation.direction );
  // Field 7 holds the speed in km/h and needs no conversion; the knots in field 5 are not used.
  bool kmhOk = false;
  const double kmh = toDouble( f.at( 7 ), 0, &kmhOk );
  if ( kmhOk )
    mLastGPSInformation.speed = kmh;
}

void VlmNmeaConnection::processGsaSentence( const char *data, int len )
{
  bool ok = false;
  const QList<QByteArray> f = fieldsOf( data, len, ok );
  mLastSentenceValid = ok;
  if ( !ok )
    return;
  // $--GSA,mode,fix type,prn x12,pdop,hdop,vdop
  if ( f.at( 1 ).size() == 1 )
    mLastGPSInformation.fixMode = QChar::fromLatin1( f.at( 1 ).at( 0 ) );
  mLastGPSInformation.fixType = toInt( f.at( 2 ), mLastGPSInformation.fixType );

  QList<int> prns;
  // The twelve satellite slots are fields 3 to 14; unused ones are empty and fail the conversion.
  for ( int i = 3; i < 15; ++i )
  {
    bool okPrn = false;
    const int prn = f.at( i ).toInt( &okPrn );
    if ( okPrn && prn > 0 )
      prns << prn;
  }
  mLastGPSInformation.satPrn = prns;
  for ( VlmSatelliteInfo &sat : mLastGPSInformation.satellitesInView )
    sat.inUse = prns.contains( sat.id );
  mLastGPSInformation.pdop = toDouble( f.at( 15 ), mLastGPSInformation.pdop );
  mLastGPSInformation.hdop = toDouble( f.at( 16 ), mLastGPSInformation.hdop );
  mLastGPSInformation.vdop = toDouble( f.at( 17 ), mLastGPSInformation.vdop );
}
