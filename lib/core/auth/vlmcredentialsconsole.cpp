#include "vlmcredentialsconsole.h"

#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

VlmCredentialsConsole::VlmCredentialsConsole() = default;

// Reads one line from standard input; with \a hidden and a terminal, echo is off meanwhile.
static bool readLine( QString &out, bool hidden )
{
  termios old {};
  const bool tty = hidden && isatty( STDIN_FILENO ) && tcgetattr( STDIN_FILENO, &old ) == 0;
  if ( tty )
  {
    termios noecho = old;
    noecho.c_lflag &= ~static_cast<tcflag_t>( ECHO );
    tcsetattr( STDIN_FILENO, TCSAFLUSH, &noecho );
  }
  QTextStream in( stdin );
  const QString line = in.readLine();
  if ( tty )
  {
    tcsetattr( STDIN_FILENO, TCSAFLUSH, &old );
    std::fputs( "\n", stdout );
    std::fflush( stdout );
  }
  if ( line.isNull() )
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
  out << "username: " << Qt::flush;
  QString user;
  if ( !readLine( user, false ) )
    return false;
  out << "password: " << Qt::flush;
  QString pass;
  if ( !readLine( pass, true ) )
    return false;
  username = user;
  password = pass;
  return true;
}

bool VlmCredentialsConsole::requestMasterPassword( QString &password, bool stored )
{
  Q_UNUSED( stored )
  QTextStream out( stdout );
  out << "Master password: " << Qt::flush;
  QString pass;
  if ( !readLine( pass, true ) )
    return false;
  password = pass;
  return true;
}
