#include "vlmcredentialsconsole.h"

#include <QByteArray>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

VlmCredentialsConsole::VlmCredentialsConsole() = default;

// Writes \a prompt and reads one line from standard input. With \a hidden and a terminal,
// echo is off before the prompt shows (so nothing typed after it is echoed) and until the
// line is read; input typed ahead is kept.
static bool readLine( const char *prompt, QString &out, bool hidden )
{
  termios old {};
  const bool tty = hidden && isatty( STDIN_FILENO ) && tcgetattr( STDIN_FILENO, &old ) == 0;
  if ( tty )
  {
    termios noecho = old;
    noecho.c_lflag &= ~static_cast<tcflag_t>( ECHO );
    tcsetattr( STDIN_FILENO, TCSANOW, &noecho );
  }
  std::fputs( prompt, stdout );
  std::fflush( stdout );
  // C stdio reads one line and keeps what follows it for the next question.
  QByteArray bytes;
  bool gotLine = false;
  char buf[256];
  while ( std::fgets( buf, sizeof buf, stdin ) )
  {
    gotLine = true;
    bytes += buf;
    if ( bytes.endsWith( '\n' ) )
      break;
  }
  while ( bytes.endsWith( '\n' ) || bytes.endsWith( '\r' ) )
    bytes.chop( 1 );
  const QString line = QString::fromLocal8Bit( bytes );
  if ( tty )
  {
    tcsetattr( STDIN_FILENO, TCSANOW, &old );
    std::fputs( "\n", stdout );
    std::fflush( stdout );
  }
  if ( !gotLine )
    return false;
  out = line;
  return true;
}

bool VlmCredentialsConsole::request( const QString &realm, QString &username, QString &password, const QString &message )
{
  QTextStream out( stdout );
  if ( !message.isEmpty() )
    out << "message: " << message << Qt::endl;
  out << "realm: " << realm << Qt::endl;
  out << Qt::flush;
  QString user;
  if ( !readLine( "username: ", user, false ) )
    return false;
  QString pass;
  if ( !readLine( "password: ", pass, true ) )
    return false;
  username = user;
  password = pass;
  return true;
}

bool VlmCredentialsConsole::requestMasterPassword( QString &password, bool stored )
{
  Q_UNUSED( stored )
  QString pass;
  if ( !readLine( "Master password: ", pass, true ) )
    return false;
  password = pass;
  return true;
}
