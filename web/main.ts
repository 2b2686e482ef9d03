// Page entry: mounts a placeholder until the application object exists.
const app = document.getElementById('app');
if (app) {
  app.textContent = 'Quarvel';
}
document.documentElement.dataset.ready = '1';
