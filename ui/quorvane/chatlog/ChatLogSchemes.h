#pragma once

class QWebEngineProfile;

namespace web {
class ImageMessageFetcher;
} // namespace web

namespace chatlog {

// The web profile of the chat logs, with our schemes served: pages and pictures from the
// resources, avatars from memory, and image messages over the chat connection (the fetcher
// notes the thumbnails it brings for the thumbnail cache).
[[nodiscard]] QWebEngineProfile* chatLogProfile();

// The fetcher that asks for image messages over the chat connection ("GET IMAGE") and notes
// the thumbnails it brings; the profile's image scheme uses it unless a test replaced it.
[[nodiscard]] web::ImageMessageFetcher& connectionImageFetcher();

// Replaces the fetcher of image messages (tests); null returns to the chat connection's.
void setImageMessageFetcher(web::ImageMessageFetcher* fetcher);

} // namespace chatlog
