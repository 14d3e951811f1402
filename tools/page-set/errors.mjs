// The one error the page-set build reports: a message meant for the person running the build.
export class PageSetError extends Error {
  constructor(message) {
    super(message);
    this.name = 'PageSetError';
  }
}
