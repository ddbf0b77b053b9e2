/*
 * Stress check that drains one provider through several iterators at once and counts the threads
 * whose read ended without an error.
 */
#include "vlmtestutils.h"

#include "vlmvectordataprovider.h"

#include <QAtomicInt>
#include <QThread>

#include <vector>

bool VlmTestUtils::testProviderIteratorThreadSafety( VlmVectorDataProvider *provider, const VlmFeatureRequest &request )
{
  if ( !provider )
    return false;
  const int threadCount = 8;
  QAtomicInt finished = 0;
  std::vector<QThread *> threads;
  for ( int i = 0; i < threadCount; ++i )
  {
    threads.push_back( QThread::create( [provider, &request, &finished]
    {
      VlmFeatureIterator it = provider->getFeatures( request );
      VlmFeature f;
      while ( it.nextFeature( f ) )
        ;
      // a thread whose read failed did not read the features
      if ( !it.hasError() )
        finished.fetchAndAddOrdered( 1 );
    } ) );
  }
  for ( QThread *t : threads )
    t->start();
  // The lambdas refer to the request and the counter by reference, so every thread must be joined
  // before this function returns.
  for ( QThread *t : threads )
  {
    t->wait();
    delete t;
  }
  return finished.loadAcquire() == threadCount;
}
