/*
 * Drives a QMovie only while someone listens: connecting a receiver starts or resumes it, each new
 * frame is copied into mIcon before frameChanged() is emitted, and losing the last receiver pauses
 * it.
 */
#include "vlmanimatedicon.h"

#include <QMovie>
#include <QPixmap>

VlmAnimatedIcon::VlmAnimatedIcon( const QString &iconPath, QObject *parent )
  : QObject( parent )
  , mMovie( new QMovie( this ) )
{
  if ( !iconPath.isEmpty() )
  {
    mMovie->setFileName( iconPath );
    mMovie->setCacheMode( QMovie::CacheAll );
  }
  connect( mMovie, &QMovie::frameChanged, this, &VlmAnimatedIcon::onFrameChanged );
}

QString VlmAnimatedIcon::iconPath() const
{
  return mMovie->fileName();
}

void VlmAnimatedIcon::setIconPath( const QString &iconPath )
{
  // The state is read before stop() resets it. A paused movie stays stopped until the next
  // connectFrameChanged().
  const bool running = mMovie->state() == QMovie::Running;
  mMovie->stop();
  mMovie->setFileName( iconPath );
  mMovie->setCacheMode( QMovie::CacheAll );
  if ( running )
    mMovie->start();
}

QIcon VlmAnimatedIcon::icon() const
{
  return mIcon;
}

void VlmAnimatedIcon::onFrameChanged()
{
  mIcon = QIcon( mMovie->currentPixmap() );
  emit frameChanged();
}

bool VlmAnimatedIcon::connectFrameChanged( const QObject *receiver, const char *method )
{
  if ( !receiver || !method )
    return false;
  if ( connect( this, SIGNAL( frameChanged() ), receiver, method ) )
  {
    // Resumes a paused movie at its frame; on a movie never started this does nothing, hence the
    // start() below.
    mMovie->setPaused( false );
    if ( mMovie->state() != QMovie::Running )
      mMovie->start();
    return true;
  }
  return false;
}

bool VlmAnimatedIcon::disconnectFrameChanged( const QObject *receiver, const char *method )
{
  if ( !receiver || !method )
    return false;
  if ( disconnect( this, SIGNAL( frameChanged() ), receiver, method ) )
  {
    // Counts all connections to the signal, including those made directly with connect().
    if ( receivers( SIGNAL( frameChanged() ) ) == 0 )
      mMovie->setPaused( true );
    return true;
  }
  return false;
}

int VlmAnimatedIcon::width() const
{
  return mMovie->currentPixmap().width();
}

int VlmAnimatedIcon::height() const
{
  return mMovie->currentPixmap().height();
}
