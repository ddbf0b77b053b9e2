/*
 * Checks one rendered image against a set of control images, one for each subfolder of the control
 * directory. runTest() gives every subfolder its own VlmRenderChecker with the same tolerances and
 * settings, joins their reports and passes if any comparison does.
 */
#include "vlmmultirenderchecker.h"
#include "vlmrenderchecker.h"

#include <QDir>

void VlmMultiRenderChecker::setControlName( const QString &name )
{
  mControlName = name;
}

void VlmMultiRenderChecker::setControlPathPrefix( const QString &prefix )
{
  mControlPathPrefix = prefix;
}

void VlmMultiRenderChecker::setMapSettings( const VlmMapSettings &mapSettings )
{
  mMapSettings = mapSettings;
}

QString VlmMultiRenderChecker::controlImagePath() const
{
  VlmRenderChecker checker;
  checker.setControlPathPrefix( mControlPathPrefix );
  return checker.controlImagePath() + mControlName + '/';
}

bool VlmMultiRenderChecker::runTest( const QString &testName, unsigned int mismatchCount )
{
  mReport.clear();
  const QString baseDir = controlImagePath();
  QStringList subDirs = QDir( baseDir ).entryList( QDir::Dirs | QDir::NoDotAndDotDot );
  // Without subfolders, an empty suffix makes the loop run once, against the control directory
  // itself.
  if ( subDirs.isEmpty() )
    subDirs << QString();

  // Works on a local copy, so an image rendered here is not kept in mRenderedImage and a later run
  // renders afresh.
  QString rendered = mRenderedImage;
  bool successful = false;
  for ( const QString &suffix : qAsConst( subDirs ) )
  {
    VlmRenderChecker checker;
    checker.setColorTolerance( mColorTolerance );
    checker.setSizeTolerance( mMaxSizeDifferenceX, mMaxSizeDifferenceY );
    checker.setControlPathPrefix( mControlPathPrefix );
    checker.setControlPathSuffix( suffix );
    checker.setControlName( mControlName );
    checker.setMapSettings( mMapSettings );
    bool result;
    if ( rendered.isEmpty() )
    {
      result = checker.runTest( testName, mismatchCount );
      rendered = checker.renderedImage(); // render once, compare with every control image
    }
    else
    {
      checker.setRenderedImage( rendered );
      result = checker.compareImages( testName, mismatchCount );
    }
    mReport += checker.report();
    // The loop does not stop at the first match, so the report covers all control images.
    successful |= result;
  }
  return successful;
}
