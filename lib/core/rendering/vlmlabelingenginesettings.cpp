/*
 * Carries the labeling configuration between the settings object and the project's entries under
 * one scope. Reading starts from a default-built object and then replaces each setting, so nothing
 * from an earlier project survives. Flags travel as 0 or 1 and enums as their integer values. Both
 * methods spell out the same keys, so a key changed in one must change in the other or the setting
 * silently falls back to its default.
 */
#include "vlmlabelingenginesettings.h"
#include "vlmproject.h"

static const QString SCOPE = QStringLiteral( "PAL" );

void VlmLabelingEngineSettings::readSettingsFromProject( VlmProject *project )
{
  // Leaves before the reset below, so a null project keeps the current values instead of returning
  // them to the defaults.
  if ( !project )
    return;
  *this = VlmLabelingEngineSettings();
  mCandPoint = project->readNumEntry( SCOPE, QStringLiteral( "/CandidatesPointV2" ), 8 );
  mCandLine = project->readNumEntry( SCOPE, QStringLiteral( "/CandidatesLineV2" ), 8 );
  mCandPolygon = project->readNumEntry( SCOPE, QStringLiteral( "/CandidatesPolygonV2" ), 8 );
  const int search = project->readNumEntry( SCOPE, QStringLiteral( "/SearchMethod" ), Chain );
  // Range check before the cast: a stored 7 lies outside 0 to 4 and becomes Chain. It relies on
  // Chain being the first enumerator and Falp the last.
  mSearchMethod = search >= Chain && search <= Falp ? static_cast<Search>( search ) : Chain;
  const auto readBool = [&]( const QString &key, bool def )
  {
    return project->readNumEntry( SCOPE, key, def ? 1 : 0 ) != 0;
  };
  // These fallbacks repeat the initial flags of the class (partial candidates and outlines on), so
  // an empty project gives the same result as clear().
  setFlag( UseAllLabels, readBool( QStringLiteral( "/ShowingAllLabels" ), false ) );
  setFlag( UsePartialCandidates, readBool( QStringLiteral( "/ShowingPartialsLabels" ), true ) );
  setFlag( RenderOutlineLabels, readBool( QStringLiteral( "/DrawOutlineLabels" ), true ) );
  setFlag( DrawLabelRectOnly, readBool( QStringLiteral( "/DrawRectOnly" ), false ) );
  setFlag( DrawCandidates, readBool( QStringLiteral( "/ShowingCandidates" ), false ) );
  const int format = project->readNumEntry( SCOPE, QStringLiteral( "/TextFormat" ), VlmRenderContext::TextFormatAlwaysOutlines );
  mDefaultTextRenderFormat = format == VlmRenderContext::TextFormatAlwaysText ? VlmRenderContext::TextFormatAlwaysText : VlmRenderContext::TextFormatAlwaysOutlines;
}

void VlmLabelingEngineSettings::writeSettingsToProject( VlmProject *project )
{
  if ( !project )
    return;
  project->writeEntry( SCOPE, QStringLiteral( "/CandidatesPointV2" ), mCandPoint );
  project->writeEntry( SCOPE, QStringLiteral( "/CandidatesLineV2" ), mCandLine );
  project->writeEntry( SCOPE, QStringLiteral( "/CandidatesPolygonV2" ), mCandPolygon );
  project->writeEntry( SCOPE, QStringLiteral( "/SearchMethod" ), static_cast<int>( mSearchMethod ) );
  project->writeEntry( SCOPE, QStringLiteral( "/ShowingAllLabels" ), testFlag( UseAllLabels ) ? 1 : 0 );
  project->writeEntry( SCOPE, QStringLiteral( "/ShowingPartialsLabels" ), testFlag( UsePartialCandidates ) ? 1 : 0 );
  project->writeEntry( SCOPE, QStringLiteral( "/DrawOutlineLabels" ), testFlag( RenderOutlineLabels ) ? 1 : 0 );
  project->writeEntry( SCOPE, QStringLiteral( "/DrawRectOnly" ), testFlag( DrawLabelRectOnly ) ? 1 : 0 );
  project->writeEntry( SCOPE, QStringLiteral( "/ShowingCandidates" ), testFlag( DrawCandidates ) ? 1 : 0 );
  project->writeEntry( SCOPE, QStringLiteral( "/TextFormat" ), static_cast<int>( mDefaultTextRenderFormat ) );
}
